/*
 * Serves the roster to a view, joining each member with state kept beside the list: loaded
 * pictures and two menu flags. Each setter stores its value first and then announces only the role
 * that depends on it, because data() reads that state back when the view asks again.
 */
#include "team_members_model.h"

#include <app/models/film/team_role.h>
#include <app/models/film/team_texts.h>

namespace {

// Compares uid and the fields data() reads directly from a member; the base list gets it as its
// test of sameness.
bool sameRosterMember(const TeamMember& a, const TeamMember& b)
{
    return a.uid == b.uid && a.role == b.role && a.displayName == b.displayName && a.photoUrl == b.photoUrl;
}

} // namespace

TeamMembersModel::TeamMembersModel(QObject* parent)
    : KeyedListModel<TeamMember>([](const TeamMember& member) { return member.uid; }, sameRosterMember, parent)
{
}

void TeamMembersModel::setMenusOffered(bool offered)
{
    if (m_menusOffered == offered) {
        return;
    }
    m_menusOffered = offered;
    // With no rows the range would run from index 0 to index -1, so an empty roster only stores
    // the flag.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {HasMenuRole});
    }
}

void TeamMembersModel::setMenusEnabled(bool enabled)
{
    if (m_menusEnabled == enabled) {
        return;
    }
    m_menusEnabled = enabled;
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {MenuEnabledRole});
    }
}

void TeamMembersModel::setPhoto(const QString& address, const QImage& image)
{
    m_photos.insert(address, image);
    // Pictures are kept by address, not by member, so several rows can share one and the loop goes
    // on past a match.
    for (int row = 0; row < rowCount(); ++row) {
        if (at(row).photoUrl.value_or(QString()) == address) {
            emit dataChanged(index(row), index(row), {Qt::DecorationRole});
        }
    }
}

QVariant TeamMembersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TeamMember& member = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return team_texts::memberName(member);
    case UidRole:
        return member.uid;
    case RoleLabelRole:
        return team_texts::roleLabel(member.role);
    case InitialsRole:
        return member.initials();
    case HasMenuRole:
        return m_menusOffered && member.role != TeamRole::owner;
    case MenuEnabledRole:
        return m_menusEnabled;
    case Qt::DecorationRole:
        if (member.photoUrl) {
            // An address without a picture yet gives a null QImage.
            return m_photos.value(*member.photoUrl);
        }
        return QImage();
    default:
        return {};
    }
}

QHash<int, QByteArray> TeamMembersModel::roleNames() const
{
    return {{Qt::DisplayRole, "name"},
            {UidRole, "uid"},
            {RoleLabelRole, "roleLabel"},
            {InitialsRole, "initials"},
            {HasMenuRole, "hasMenu"},
            {MenuEnabledRole, "menuEnabled"},
            {Qt::DecorationRole, "photo"}};
}
