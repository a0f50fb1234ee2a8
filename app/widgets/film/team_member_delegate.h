#pragma once

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints one roster row of the team page (TeamMembersModel): a 40-pixel round avatar (the photo,
// else the initials on a dark grey disc), the name on one line cut with an ellipsis, the role
// label below it and, for members the viewer manages, a menu button at the end. Rows are
// kRowHeight tall; nothing is a widget, so a roster of any size costs one view.
class TeamMemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kAvatarSize = 40;
    static constexpr int kMenuButtonSize = 40;

    explicit TeamMemberDelegate(QObject* parent = nullptr);

    // Where a row's menu button lies, in the view's coordinates.
    static QRect menuButtonRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The photo scaled to the avatar once, kept by the image's cache key.
    QPixmap avatarOf(const QImage& image, qreal devicePixelRatio) const;

    mutable QHash<qint64, QPixmap> m_avatars;
};
