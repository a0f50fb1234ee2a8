#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// A media playlist as the packager writes it: tag lines, and one segment file name per segment.
// The service keeps it in memory and hands each player a copy whose segment addresses carry the
// player's token, so that the player can follow them.
class HlsPlaylist {
public:
    struct Segment {
        QString fileName;
        double durationSeconds = 0;
    };

    // Nothing unless the text starts with "#EXTM3U", every segment line is a plain file name in
    // the asset's folder ("segment_00000.ts": letters, digits, "_", "-" and one ".") and no line
    // holds a control character (a line may end with CR LF).
    static std::optional<HlsPlaylist> parse(const QByteArray& text);

    const QList<Segment>& segments() const { return m_segments; }
    bool hasSegment(const QString& fileName) const;
    double durationSeconds() const;

    // The playlist with each segment line replaced by `prefix` + file name + "?token=" + token,
    // prefix and token percent-encoded (the prefix's "/" kept): no line carries a control
    // character, whatever the two hold.
    QByteArray withTokens(const QString& prefix, const QString& token) const;

private:
    QList<QByteArray> m_lines;
    QList<Segment> m_segments;
};

} // namespace platform
