#pragma once

#include <QString>

#include <stdexcept>

// An operation of the film services asked of something in the wrong state ("video not ready").
class FilmStateError : public std::runtime_error {
public:
    explicit FilmStateError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
