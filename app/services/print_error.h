#pragma once

#include <QString>

#include <stdexcept>

// Printing or saving a PDF failed for a reason the user can be shown: the file or the printer's
// own error, in words. what() is fit for a log line.
class PrintError : public std::runtime_error {
public:
    explicit PrintError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
