/*
 * Keeps a local copy of the playbook's plays and derives two things from it: the rows to choose
 * from and a name lookup for chips. A playbook change rebuilds both, while a new search text
 * refilters the rows from the copy without reading the playbook again.
 */
#include "cut_play_links.h"

#include <app/models/playbook_library.h>
#include <app/providers/mode_playbook.h>

#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;

PlayLinkChoicesModel::PlayLinkChoicesModel(QObject* parent) : MarkedPlaysModel("linked", parent) {}

void PlayLinkChoicesModel::setLinkedId(const std::optional<QString>& playId)
{
    setMarkedIds(playId ? QSet<QString>{*playId} : QSet<QString>());
}

CutPlayLinks::CutPlayLinks(QPointer<ModePlaybook> playbook, QObject* parent)
    : QObject(parent), m_playbook(std::move(playbook)), m_choices(new PlayLinkChoicesModel(this))
{
    if (m_playbook) {
        connect(m_playbook, &ModePlaybook::changed, this, &CutPlayLinks::refresh);
    }
    refresh();
}

void CutPlayLinks::refresh()
{
    // Without a playbook the list is empty, so the rows and names are cleared too.
    m_plays = m_playbook ? m_playbook->plays() : QList<Play>();
    QHash<QString, QString> names;
    names.reserve(m_plays.size());
    for (const Play& each : std::as_const(m_plays)) {
        names.insert(each.id, each.name);
    }
    m_choices->setItems(playbook_library::filterPlays(m_plays, {}, std::nullopt, m_search.trimmed(), {}));
    // Chips depend on names alone, so a change that leaves them equal doesn't announce new ones.
    if (names != m_names) {
        m_names = std::move(names);
        emit namesChanged();
    }
    emit choicesChanged();
}

void CutPlayLinks::setSearchText(const QString& text)
{
    if (text == m_search) {
        return;
    }
    m_search = text;
    m_choices->setItems(playbook_library::filterPlays(m_plays, {}, std::nullopt, m_search.trimmed(), {}));
    emit choicesChanged();
}

void CutPlayLinks::beginChoosing(const std::optional<QString>& linkedPlayId)
{
    // Marked separately because setSearchText() returns early when the search is already empty.
    m_choices->setLinkedId(linkedPlayId);
    setSearchText(QString());
}

QString CutPlayLinks::emptyText() const
{
    if (m_plays.isEmpty()) {
        return QString::fromUtf16(kNoPlays);
    }
    return m_choices->rowCount() == 0 ? QString::fromUtf16(kNoMatch) : QString();
}

QString CutPlayLinks::chipText(const QString& playId) const
{
    // An unknown id yields an empty string, so a missing play and a blank name share one fallback.
    const QString name = m_names.value(playId).trimmed();
    return name.isEmpty() ? QString::fromUtf16(kUnknownPlay) : name;
}
