#pragma once

#include <app/widgets/print_dialogs.h>

#include <QPointer>

class QWidget;

// The desktop's own print and file dialogs, window-modal on the main window: the user can still
// reach other windows, and the application keeps running while a dialog is open.
class DesktopPrintDialogs : public PrintDialogs {
public:
    explicit DesktopPrintDialogs(QWidget* window);

    QCoro::Task<bool> choosePrinter(PrintJob& job) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath) override;

private:
    QPointer<QWidget> m_window;
};
