/*
 * Builds one text key for what is being watched and derives the document path of its film.
 */
#include "watch_target_key.h"

using namespace Qt::StringLiterals;

WatchTargetKey::WatchTargetKey(QString teamId, QString gameId, std::optional<QString> cutId, QString source,
                               std::optional<QString> tapeId, std::optional<QString> videoId)
    : m_teamId(std::move(teamId)), m_gameId(std::move(gameId)), m_cutId(std::move(cutId)), m_source(std::move(source)),
      m_tapeId(std::move(tapeId)), m_videoId(std::move(videoId))
{
    // An empty video id counts as none, so both give the same key.
    if (m_videoId && m_videoId->isEmpty()) {
        m_videoId.reset();
    }
    // Absent parts keep their separators, as in "t|g||s|", so a cut id cannot be mistaken for a
    // tape id.
    m_key = m_teamId + u'|' + m_gameId + u'|' + m_cutId.value_or(QString()) + u'|' + m_source + u'|'
            + m_tapeId.value_or(QString());
    if (m_videoId) {
        m_key += u'|' + *m_videoId;
    }
}

std::optional<QString> WatchTargetKey::filmPath() const
{
    if (m_source == u"clip"_s) {
        if (m_gameId.isEmpty() || !m_cutId || m_cutId->isEmpty()) {
            return std::nullopt;
        }
        // All ids are filled in by one arg call, so a "%1" inside an id is not replaced again.
        return u"teams/%1/games/%2/clips/%3"_s.arg(m_teamId, m_gameId, *m_cutId);
    }
    if (!m_videoId) {
        return std::nullopt;
    }
    return u"teams/%1/videos/%2"_s.arg(m_teamId, *m_videoId);
}
