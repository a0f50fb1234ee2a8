#include "watch_target_key.h"

using namespace Qt::StringLiterals;

WatchTargetKey::WatchTargetKey(QString teamId, QString gameId, std::optional<QString> cutId, QString source,
                               std::optional<QString> tapeId)
    : m_teamId(std::move(teamId)), m_gameId(std::move(gameId)), m_cutId(std::move(cutId)), m_source(std::move(source)),
      m_tapeId(std::move(tapeId))
{
    m_key = m_teamId + u'|' + m_gameId + u'|' + m_cutId.value_or(QString()) + u'|' + m_source + u'|'
            + m_tapeId.value_or(QString());
}
