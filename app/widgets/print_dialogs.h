#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class PrintJob;

// The dialogs of the print service, behind an interface so that tests need none.
class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;

    // Lets the user choose a printer, or a PDF file, and its settings for `job`; true when they
    // chose to print.
    virtual QCoro::Task<bool> choosePrinter(PrintJob& job) = 0;

    // Lets the user choose where to save a PDF, starting at `suggestedPath`; nothing when they
    // cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath) = 0;
};
