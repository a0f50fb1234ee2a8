#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints the plays browser's list (PlaysListModel) without a widget per row. A game header is a
// 36-pixel line of bold text. A play is 64 pixels: a play icon; its name on one line with an
// ellipsis; under it the time range and its chips (the side chip filled in the primary colour,
// then the down chip and the other tags, outlined), cut at the right edge; for editors a menu
// button (40 pixels) at the end.
//
// A click on a play's menu button asks for its menu (menuRequested), anywhere else on a play
// opens it (rowActivated).
class PlaysRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 36;
    static constexpr int kRowHeight = 64;
    static constexpr int kMenuWidth = 40;

    explicit PlaysRowDelegate(bool showsMenu, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a play's menu button lies within its item rectangle.
    static QRect menuRect(const QRect& itemRect);

signals:
    void rowActivated(int visibleIndex);
    void menuRequested(const QString& cutId, const QRect& itemRect);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    bool m_showsMenu = false;
    QPixmap m_playIcon;
    QPixmap m_menuIcon;
};
