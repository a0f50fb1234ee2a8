#pragma once

#include <app/controllers/keyed_list_model.h>
#include <app/models/film/team_member.h>

#include <QHash>
#include <QImage>

// The roster of the team page, keyed by uid, in the order the members stream gives (the owner
// first, then by joining time): the listed name (Qt::DisplayRole), the role label, the initials,
// the photo once it has been loaded (Qt::DecorationRole, a QImage; null until then or without
// one), whether the viewer gets the member's menu and whether it can be opened now.
class TeamMembersModel : public KeyedListModel<TeamMember> {
public:
    enum Role {
        UidRole = Qt::UserRole + 1,
        RoleLabelRole,
        InitialsRole,
        HasMenuRole,
        // Whether the menu can be opened now (not while the page saves a change); a menu that
        // cannot is shown dimmed, and asking for it says why.
        MenuEnabledRole,
    };

    explicit TeamMembersModel(QObject* parent = nullptr);

    // Whether members whose role is not "owner" get a menu (the owner looking at the own team).
    void setMenusOffered(bool offered);
    void setMenusEnabled(bool enabled);
    // The picture of a photo address; the rows showing it repaint.
    void setPhoto(const QString& address, const QImage& image);
    bool hasPhoto(const QString& address) const { return m_photos.contains(address); }
    int photoCount() const { return static_cast<int>(m_photos.size()); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QHash<QString, QImage> m_photos;
    bool m_menusOffered = false;
    bool m_menusEnabled = true;
};
