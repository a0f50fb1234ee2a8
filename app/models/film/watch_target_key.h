#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// What a film player is showing, for watch accounting: a game's film as a whole ("game"), one
// cut ("cut", also inside a tape) or one cloud clip ("clip", the clip's id in cutId). Immutable.
// `videoId` names the video whose timeline the player's positions are in (the game film, or the
// video the cut is part of); the backend bounds a session's figures by that film's length.
class WatchTargetKey {
public:
    WatchTargetKey(QString teamId, QString gameId, std::optional<QString> cutId, QString source,
                   std::optional<QString> tapeId = std::nullopt, std::optional<QString> videoId = std::nullopt);

    const QString& teamId() const { return m_teamId; }
    const QString& gameId() const { return m_gameId; }
    const std::optional<QString>& cutId() const { return m_cutId; }
    const QString& source() const { return m_source; }
    const std::optional<QString>& tapeId() const { return m_tapeId; }
    const std::optional<QString>& videoId() const { return m_videoId; }
    // The document of the film whose length bounds the figures: the clip of a "clip" target, the
    // video otherwise; nothing when the target names none.
    std::optional<QString> filmPath() const;

    // "team|game|cut|source|tape", an absent cut or tape written as empty text, and "|video" when
    // a video is named (an empty one is none). Keys are equal when these texts are.
    const QString& key() const { return m_key; }

    friend bool operator==(const WatchTargetKey& a, const WatchTargetKey& b) { return a.m_key == b.m_key; }

private:
    QString m_teamId;
    QString m_gameId;
    std::optional<QString> m_cutId;
    QString m_source;
    std::optional<QString> m_tapeId;
    std::optional<QString> m_videoId;
    QString m_key;
};

inline size_t qHash(const WatchTargetKey& key, size_t seed = 0)
{
    return qHash(key.key(), seed);
}
