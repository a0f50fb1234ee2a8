#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

// How a share ended: handed over, or the user cancelled (which is no failure).
enum class ShareOutcome { shared, cancelled };

// Handing a finished file to the user: a phone's share sheet, a desktop's save dialog. The file is
// given whole as bytes with its media type ("image/png") and a suggested name.
class ShareService {
public:
    virtual ~ShareService() = default;

    // Completes when the user is done; a failure to hand the file over is a ShareError, and
    // nothing is then left half-written.
    virtual QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString mediaType, QString suggestedName) = 0;
};

// Sharing failed for a reason the user can be shown (a file's own error, in words).
class ShareError : public std::runtime_error {
public:
    explicit ShareError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
