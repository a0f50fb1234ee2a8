#include "marked_plays_model.h"

#include <tuple>
#include <utility>

namespace {

// Two times that read the same: the same date, time of day to the microsecond, zone (local or
// UTC) and, for local times, the same side of a daylight-saving change. For a local time that is
// the same instant, and it is told without asking the system's time-zone rules, which the instant
// (LocalDateTime's equality) asks on every comparison.
bool sameReading(const LocalDateTime& a, const LocalDateTime& b)
{
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull();
    }
    const QDateTime& x = a.toDateTime();
    const QDateTime& y = b.toDateTime();
    if (x.timeSpec() != y.timeSpec() || (x.timeSpec() != Qt::LocalTime && x.timeSpec() != Qt::UTC)) {
        return a == b;
    }
    if (x.date() != y.date() || x.time() != y.time() || a.microsecond() != b.microsecond()) {
        return false;
    }
    return x.timeSpec() == Qt::UTC || x.isDaylightTime() == y.isDaylightTime();
}

// Whether a row's play is unchanged: every field of Play equal, its two times by sameReading().
// A refresh compares every row of a book of thousands of plays on the GUI thread, so the times
// must not cost a time-zone lookup each.
bool samePlay(const Play& a, const Play& b)
{
    const auto fields = [](const Play& play) {
        return std::tie(play.id, play.name, play.groupId, play.players, play.routes, play.textLabels,
                        play.defenseShapes, play.tags, play.showNameOnPlay, play.fieldMode, play.fieldLevel,
                        play.endZoneEnabled, play.isTackle, play.type, play.formationId, play.stampedDefenseId,
                        play.notes);
    };
    // Every field but the two times is in the tuple: a field added to Play belongs there too.
    return sameReading(a.updatedAt, b.updatedAt) && sameReading(a.createdAt, b.createdAt) && fields(a) == fields(b);
}

} // namespace

MarkedPlaysModel::MarkedPlaysModel(QByteArray markedRoleName, QObject* parent)
    : KeyedListModel<Play>([](const Play& play) { return play.id; }, samePlay, parent),
      m_markedRoleName(std::move(markedRoleName))
{
}

QVariant MarkedPlaysModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Play& play = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return play.name;
    case IdRole:
        return play.id;
    case MarkedRole:
        return m_marked.contains(play.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkedPlaysModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"}, {IdRole, "id"}, {MarkedRole, m_markedRoleName}};
}

bool MarkedPlaysModel::isMarked(int row) const
{
    return m_marked.contains(at(row).id);
}

void MarkedPlaysModel::setMarkedIds(QSet<QString> ids)
{
    const QSet<QString> before = std::exchange(m_marked, std::move(ids));
    reportMembershipChanges(before, m_marked, MarkedRole);
}
