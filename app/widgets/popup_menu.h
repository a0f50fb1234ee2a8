#pragma once

#include <app/navigation/overlay_route.h>

#include <QPointer>

#include <optional>

// A menu over the screen, placed below an anchor widget (or above it when there is no room, or at
// a point), answering the id of the chosen item or an invalid QVariant when dismissed. Up and
// Down move the highlight over enabled items, Home and End jump, Enter and Space choose, a letter
// jumps to the next item starting with it, Escape and a click outside dismiss.
class PopupMenu : public OverlayRoute {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString text;
        QString iconName;
        bool enabled = true;
        bool destructive = false;
        bool separatorBefore = false;
        // A second, smaller line under the text (in the secondary text colour); a menu with
        // subtitles needs rows tall enough for two lines (Look::itemHeight).
        QString subtitle = {};
    };

    // How the menu looks: the rows' height, the icon's side, the gap between icon and text, the
    // text's pixel size (0 for the theme's body text) and the panel's corner radius (0 for the
    // theme's menu shape). The default is the standard menu; compact() is the dense one of the
    // play lists' context menus (36-pixel rows, 16-pixel icons, an 8-pixel gap, 13-pixel text,
    // corners of radius 8).
    struct Look {
        int itemHeight = 48;
        int iconSize = 24;
        int iconGap = 12;
        int textPixels = 0;
        int cornerRadius = 0;

        static Look compact() { return Look{36, 16, 8, 13, 8}; }
    };

    explicit PopupMenu(QWidget* parent = nullptr);

    void addItem(const Item& item);
    void addItem(const QString& id, const QString& text, const QString& iconName = {});
    // The next item added starts a new group with a divider above it.
    void addSeparator();
    const QList<Item>& items() const { return m_items; }

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    // The font of the item texts, for painting and measuring alike.
    QFont itemFont() const;
    // Where an item's row lies in the panel (for tests and pictures).
    QRect itemRect(int index) const;

    // Placement: below the anchor (aligned to its start edge), or at a point in the anchor's
    // window, in that window's coordinates.
    void setAnchor(QWidget* anchor);
    void setPosition(const QPoint& pointInWindow);

    int highlightedIndex() const { return m_highlighted; }
    void setHighlightedIndex(int index);
    // Chooses the item (if enabled): the menu closes with its id.
    void choose(int index);

protected:
    QRect panelGeometry(const QRect& area) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int nextEnabled(int from, int step) const;
    QRect anchorRect() const;

    QList<Item> m_items;
    Look m_look;
    QWidget* m_list = nullptr;
    QPointer<QWidget> m_anchor;
    std::optional<QPoint> m_position;
    int m_highlighted = -1;
    bool m_pendingSeparator = false;
};
