#pragma once

#include <app/controllers/film/game_cuts_model.h>

#include <QFont>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>

// Where the parts of one row of the game film's play list lie, in the coordinates of the row's
// rectangle: 12 pixels in from the sides and 8 from the top and bottom, the 24-pixel play icon at
// the top left, the text column 12 pixels after it (the title in 14-pixel bold, 2 pixels below it
// the time range in 11 pixels, and when the cut has chips, 4 pixels below that, the line of chips
// in 10-pixel bold, 4 pixels apart, each 6 pixels of padding either side), and at the right, 12
// pixels apart: the eye and the viewer count when someone watched the cut, then for editors the
// 40-pixel menu button. Chips that do not fit before the trailing parts are cut at that edge.
struct CutRowLayout {
    struct Chip {
        QRect rect;
        QString text;
        CutRowChip::Kind kind = CutRowChip::Kind::tag;
        bool pinned = false;
    };

    QRect icon;
    QRect title;
    QRect subtitle;
    QList<Chip> chips;
    // The right edge of the text column: the chips are cut there.
    int textRight = 0;
    // Empty while nobody watched the cut.
    QRect eye;
    QRect viewers;
    // Empty for members who do not edit.
    QRect menu;
};

// Paints the play list's rows from GameCutsModel (nothing in a row is a widget, so a season's
// list costs one view): the play icon (filled and blue on the selected row, outlined and dimmed
// otherwise), the title, the time range, the chips (the side on blue at 25 %, a pinned down on blue
// at 35 % with a pin, "1st down gained" on green, the linked play in the playbook's clip colours,
// the rest on white at 12 %), the viewers and the menu button; the selected row lies on blue at
// 18 %, a row under the pointer on white at 6 %, and the menu button under the pointer in its
// hover circle. Tool tips: "Play menu" over the menu button, "Linked to this playbook play" over a
// linked play's chip.
class CutRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 12;
    static constexpr int kVerticalMargin = 8;
    static constexpr int kIconSize = 24;
    static constexpr int kGap = 12;
    static constexpr int kMenuButtonSize = 40;
    static constexpr int kChipGap = 4;
    static constexpr int kChipPadding = 6;
    static constexpr int kChipRadius = 6;
    static constexpr int kEyeSize = 16;
    static constexpr QRgb kSelectedBlue = 0xFF1078D2;
    static constexpr QRgb kGainedGreen = 0x3300E676;

    explicit CutRowDelegate(QObject* parent = nullptr);

    // The parts of `row` painted in `rect`, with `base` as the view's font.
    static CutRowLayout layout(const GameCutRow& row, const QRect& rect, const QFont& base);
    // The height of `row`'s rectangle.
    static int rowHeight(const GameCutRow& row, const QFont& base);
    // The text a chip shows.
    static QString chipText(const CutRowChip& chip);

    // Marks the row under the pointer (none when invalid) and whether the pointer is on its menu button.
    void setHover(const QModelIndex& row, bool onMenu)
    {
        m_hoverRow = row;
        m_hoverOnMenu = onMenu;
    }

    // Whether the row at `index` is now of another height than the one last given for its cut (the
    // view then lays its rows out again); a row not measured before has not changed.
    bool heightChanged(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // The icons as painted, made once per device pixel ratio.
    void preparePixmaps(qreal ratio) const;

    mutable qreal m_pixmapRatio = 0;
    mutable QPixmap m_selectedIcon;
    mutable QPixmap m_icon;
    mutable QPixmap m_eye;
    mutable QFont m_heightsFont;
    // The height last given for each cut.
    mutable QHash<QString, int> m_given;
    // [has chips][editor]; 0 until measured.
    mutable int m_heights[2][2] = {{0, 0}, {0, 0}};
    QPersistentModelIndex m_hoverRow;
    bool m_hoverOnMenu = false;
};
