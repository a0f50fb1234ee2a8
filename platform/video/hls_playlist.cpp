#include "hls_playlist.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

bool isSegmentFileName(const QString& name)
{
    static const QRegularExpression pattern(uR"(\A[A-Za-z0-9_-]{1,64}\.(ts|m4s|mp4|aac)\z)"_s);
    return pattern.match(name).hasMatch();
}

// A line of a playlist ends at its line feed; a control character inside one (a carriage
// return, a line feed, a NUL, ...) could split it for a player into lines nobody wrote.
bool hasControlCharacter(QByteArrayView line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

} // namespace

std::optional<HlsPlaylist> HlsPlaylist::parse(const QByteArray& text)
{
    HlsPlaylist playlist;
    double pendingDuration = 0;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "#EXTM3U") {
        return std::nullopt;
    }
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (hasControlCharacter(line)) {
            return std::nullopt;
        }
        if (line.startsWith('#')) {
            if (line.startsWith("#EXTINF:")) {
                pendingDuration = line.mid(8, line.indexOf(',') < 0 ? -1 : line.indexOf(',') - 8).toDouble();
            }
            playlist.m_lines.append(line);
            continue;
        }
        const QString name = QString::fromLatin1(line);
        if (!isSegmentFileName(name)) {
            return std::nullopt;
        }
        playlist.m_segments.append(Segment{name, pendingDuration});
        playlist.m_lines.append(line);
        pendingDuration = 0;
    }
    return playlist;
}

bool HlsPlaylist::hasSegment(const QString& fileName) const
{
    return std::any_of(m_segments.begin(), m_segments.end(),
                       [&](const Segment& segment) { return segment.fileName == fileName; });
}

double HlsPlaylist::durationSeconds() const
{
    double total = 0;
    for (const Segment& segment : m_segments) {
        total += segment.durationSeconds;
    }
    return total;
}

QByteArray HlsPlaylist::withTokens(const QString& prefix, const QString& token) const
{
    // Both are percent-encoded (the prefix keeps its "/"), so that no text handed in can put a
    // control character or a line break into a line.
    const QByteArray encodedPrefix = QUrl::toPercentEncoding(prefix, "/");
    const QByteArray tokenSuffix = "?token=" + QUrl::toPercentEncoding(token);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(m_lines.size()) * (48 + tokenSuffix.size()));
    for (const QByteArray& line : m_lines) {
        if (line.startsWith('#')) {
            out += line;
        } else {
            out += encodedPrefix + line + tokenSuffix;
        }
        out += '\n';
    }
    return out;
}

} // namespace platform
