#pragma once

#include <app/widgets/film/cut_row_delegate.h>

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

class GameCutsModel;

// The game film's play list: a list view over the controller's GameCutsModel, painted by
// CutRowDelegate, so that only the rows on screen cost anything and a filter change of thousands of
// plays moves rows in the model instead of widgets.
//
// It behaves as a column of tappable rows: a click (press and release on the same row) plays the
// row's cut (rowActivated), a click on the row's menu button asks for the row's menu
// (menuRequested); it takes no focus and keeps no selection of its own, so the screen's keys stay
// the screen's and the selected row is the one the model marks. The wheel scrolls by pixels.
class CutListView : public QListView {
    Q_OBJECT
public:
    explicit CutListView(GameCutsModel* model, QWidget* parent = nullptr);

    GameCutsModel* cutsModel() const { return m_model; }
    // The cut ids of the rows, in order.
    QStringList cutIds() const;
    // The rectangle of the cut's row in the viewport's coordinates; empty when it has none.
    QRect rowRect(const QString& cutId) const;
    // Where the parts of the cut's row lie, in the viewport's coordinates; empty without the row.
    CutRowLayout rowLayout(const QString& cutId) const;
    // A widget lying over the cut's menu button while its menu opens (menus open under it), or
    // null when the row is not on screen or has no menu button.
    QWidget* menuAnchor(const QString& cutId);

signals:
    void rowActivated(int row);
    void menuRequested(const QString& cutId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    QStyleOptionViewItem rowOption(const QModelIndex& index) const;
    bool onMenu(const QModelIndex& index, const QPoint& pos) const;
    void hoverAt(const QPoint& pos);

    GameCutsModel* m_model = nullptr;
    CutRowDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_menuAnchor;
    QPersistentModelIndex m_pressed;
    bool m_pressedOnMenu = false;
    QPersistentModelIndex m_hovered;
    bool m_hoveredOnMenu = false;
};
