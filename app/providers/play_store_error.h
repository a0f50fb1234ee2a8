#pragma once

#include <QString>

#include <stdexcept>

// A playbook list that could not be loaded or saved for a reason of its own (stored text that
// does not read, or a stored value that would be lost by the write). what() is fit for a log line.
class PlayStoreError : public std::runtime_error {
public:
    explicit PlayStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
