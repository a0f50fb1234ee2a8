#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

// A read-only device over bytes [offset, offset + length) of a file, read from disk piece by
// piece as its reader asks (the file is never copied into memory). Random access, so that an HTTP
// client knows its size and can start it again. A length running past the file's end makes the
// reads fail there.
class FileRegionDevice final : public QIODevice {
    Q_OBJECT
public:
    FileRegionDevice(QString filePath, qint64 offset, qint64 length, QObject* parent = nullptr);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 position) override;
    // True once a read failed (the file shrank or could not be read); errorString() says why.
    bool hasFailed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
    bool m_failed = false;
};
