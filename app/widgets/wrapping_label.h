#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>

class QTextLayout;

// A label of plain text wrapped at word boundaries, for views that show many of them at once.
// QLabel measures a wrapped text anew for its size hint, its minimum size hint and each width a
// layout asks about, shaping the text every time; this label shapes its text once while the text
// and the font stay, and breaks the shaped text into lines for each width (its own paint too). The
// sizes of the last few widths asked about are kept while the text and the font stay: a layout
// pass asks for the size hint, the minimum size hint and the height at its width, over and over.
//
// Sizes follow QLabel's for wrapped text: the size hint is the text on one line, the minimum width
// that of its widest word, the height at a width that of its lines there (line breaks in the text
// break lines). Each line is placed by the label's horizontal alignment (left, centre or right);
// the lines together are centred vertically when the label is higher than they are; the text takes
// the palette's text colour of the label's state. Rich text, vertical alignment, indent and margin
// settings of QLabel are not used.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);
    ~WrappingLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The height and the widest line of the text's lines at a width.
    struct Measure {
        int width = -2;
        int height = 0;
        int widest = 0;
    };

    // Shapes the text when it or the font changed (forgetting the kept sizes).
    void shape() const;
    // The shaped text broken into lines of `width` (no limit for a negative width); answers the
    // height of those lines.
    int layOut(int width) const;
    // The widest line's width after the last layOut.
    int widestLine() const;
    // The lines' height and widest line at `width` (no limit for a negative width), kept.
    Measure measure(int width) const;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QString m_laidText;
    mutable int m_laidWidth = -2;
    mutable int m_laidHeight = 0;
    mutable std::array<Measure, 4> m_measures;
    mutable std::size_t m_nextMeasure = 0;
};
