#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// What the PDF writer hands back when a document ends: its bytes, or the writer's failure in words.
class PdfResult {
public:
    static PdfResult success(QByteArray bytes) { return PdfResult(std::move(bytes), QString()); }
    static PdfResult failure(QString error) { return PdfResult(QByteArray(), std::move(error)); }

    bool ok() const { return m_error.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }
    const QString& error() const { return m_error; }

private:
    PdfResult(QByteArray bytes, QString error) : m_bytes(std::move(bytes)), m_error(std::move(error)) {}

    QByteArray m_bytes;
    QString m_error;
};
