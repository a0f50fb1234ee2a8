/*
 * Serves positions counted from the region's start by moving them onto the file: seek adds the
 * offset, and readData cuts each request at the region's end. open has to succeed first, because
 * it places the file at the offset; from then on the device's position and the file's advance
 * together.
 */
#include "file_region_device.h"

using namespace Qt::StringLiterals;

FileRegionDevice::FileRegionDevice(QString filePath, qint64 offset, qint64 length, QObject* parent)
    : QIODevice(parent), m_file(std::move(filePath)), m_offset(offset), m_length(length)
{
}

bool FileRegionDevice::open(OpenMode mode)
{
    if ((mode & QIODevice::WriteOnly) != 0 || m_offset < 0 || m_length < 0) {
        setErrorString(u"The region can only be read."_s);
        return false;
    }
    if (!m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    if (m_file.size() < m_offset + m_length || !m_file.seek(m_offset)) {
        setErrorString(u"The file is shorter than expected."_s);
        m_file.close();
        return false;
    }
    // Unbuffered keeps QIODevice from reading ahead, so pos() in readData matches where m_file
    // stands.
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void FileRegionDevice::close()
{
    QIODevice::close();
    m_file.close();
}

bool FileRegionDevice::seek(qint64 position)
{
    // The end itself is a valid position; a read there gives 0 bytes.
    if (position < 0 || position > m_length || !m_file.seek(m_offset + position)) {
        return false;
    }
    return QIODevice::seek(position);
}

qint64 FileRegionDevice::readData(char* data, qint64 maxSize)
{
    // With length 50 and position 40, a request for 64 bytes is cut to 10, so bytes behind the
    // region never leak in.
    const qint64 wanted = std::min(maxSize, m_length - pos());
    if (wanted <= 0) {
        return wanted == 0 ? 0 : -1;
    }
    const qint64 read = m_file.read(data, wanted);
    if (read <= 0) {
        // The file shrank or could not be read: the region cannot be delivered whole.
        setErrorString(read < 0 ? m_file.errorString() : u"The file ended early."_s);
        m_failed = true;
        return -1;
    }
    return read;
}
