#pragma once

#include <app/models/call_sheet/color_concept.h>
#include <app/models/call_sheet/slot_entry.h>

#include <QPoint>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AppTheme;
class QTextLayout;

// One slot of a call-sheet column: at least 34 high with corners of radius 6. A filled slot (a
// play whose trimmed name is not empty) is filled with its concept's colour and white text, or the
// theme's highest surface container and on-surface text without a concept (or with one no longer
// in the key); an empty slot has no fill, a thin outline and a plus with "Add play" in the outline
// colour, 13 pixels. The play name is medium weight, at most two lines, cut with an ellipsis and
// struck through when called. In a column with a called column a 20-pixel check box comes first
// (ticked and white when called, empty and white at 70 % otherwise), then 6 pixels of space; only
// a filled chip's box reacts.
//
// A click outside the box emits tapped(); a press on the box of a filled chip emits
// calledToggled(). Pressing and moving past the drag distance starts a drag instead of a click:
// dragMoved() follows the pointer (global position) and dragFinished() tells where it was let go.
class PlayChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 34;
    static constexpr int kCornerRadius = 6;
    static constexpr int kCalledBoxSize = 20;

    explicit PlayChip(QWidget* parent = nullptr);
    ~PlayChip() override;

    void setContent(const std::optional<SlotEntry>& entry, const std::optional<ColorConcept>& concept_,
                    bool hasCalledColumn);
    const std::optional<SlotEntry>& entry() const { return m_entry; }
    bool isFilled() const { return m_entry && !m_entry->isEmpty(); }
    bool hasCalledColumn() const { return m_hasCalledColumn; }
    // Where the called box is drawn (empty without a called column).
    QRect calledBoxRect() const;
    // The text shown: the play name, or "Add play".
    QString shownText() const;
    // The fill and text colours in the current theme (no fill: transparent).
    QColor fillColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void tapped();
    void calledToggled();
    void dragMoved(const QPoint& globalPos);
    void dragFinished(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect textRect(int width) const;
    QFont nameFont() const;
    // The same in a theme looked up once (a paint needs it several times).
    QFont nameFont(const AppTheme& theme) const;
    QColor fillColor(const AppTheme& theme) const;
    QColor textColor(const AppTheme& theme) const;

    std::optional<SlotEntry> m_entry;
    std::optional<ColorConcept> m_concept;
    bool m_hasCalledColumn = false;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_pressedOnBox = false;
    bool m_dragging = false;
    // The name laid out at one width: its lines and the chip's height there. When the lines are
    // the name layout's own lines, unchanged (at most two, nothing cut), the paint draws them from
    // the layout; otherwise it draws the texts.
    struct Shape {
        int width = 0;
        int height = 0;
        QStringList lines;
        bool fromLayout = false;
    };
    // The shape at that width, laid out once while the content stays: layouts ask the size hint
    // and the height at the chip's width in turn, and the paint uses the same lines.
    const Shape& shapeAt(int width) const;
    // The filled chip's name in its font, shaped once while the content stays (shaping is most of
    // what laying out a name costs) and broken into lines again for each width asked; answers the
    // layout with its lines at `textWidth`.
    QTextLayout& nameLayoutAt(int textWidth) const;
    void forgetShapes();

    mutable QList<Shape> m_shapes;
    mutable std::unique_ptr<QTextLayout> m_nameLayout;
    mutable int m_nameLayoutWidth = -1;
};
