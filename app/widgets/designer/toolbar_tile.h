#pragma once

#include <app/widgets/kit_button.h>

// A control of the designer's toolbars: a Material icon over a caption, in a rounded tile.
//
// Icons and captions on a highlight take kit_paint::highlightContent (the primary colour; lighter in
// the dark theme, whose primary colour would not read on its own tint). Kinds, by Role:
// - `tool` (the tools, Edit Label): plain, its icon and caption in the muted text colour; while
//   highlighted, icon, caption and a 1.5-wide border in the primary colour over a tint (`translucent`:
//   the primary colour at 20 %; `container`: the primary container colour).
// - `history` (Undo, Redo): while enabled, icon and bold caption in the primary colour over a tint
//   (`translucent`: primary at 10 % with a 1.5-wide primary border; `container`: the primary
//   container colour with a 2-wide primary border); while disabled, the muted on-surface colour, a
//   regular caption and a divider-coloured border (1.5 wide translucent, 1 wide container), and it
//   takes no clicks.
class ToolbarTile : public KitButton {
    Q_OBJECT
public:
    enum class Role { tool, history };
    enum class Tint { translucent, container };

    struct Metrics {
        int iconPx = 24;
        int captionPx = 10;
        // 0: as wide as the content needs.
        int width = 0;
        // Above the icon and below the caption.
        int paddingY = 6;
    };

    ToolbarTile(const QString& iconName, const QString& caption, Role role, Tint tint, Metrics metrics,
                QWidget* parent = nullptr);

    QString iconName() const { return m_iconName; }
    QString caption() const { return text(); }
    Role role() const { return m_role; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont captionFont() const;

    QString m_iconName;
    Role m_role;
    Tint m_tint;
    Metrics m_metrics;
    bool m_highlighted = false;
};
