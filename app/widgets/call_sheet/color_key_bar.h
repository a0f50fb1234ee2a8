#pragma once

#include <app/models/call_sheet/color_concept.h>

#include <QList>
#include <QRect>
#include <QWidget>

// The colour key strip of the call-sheet editor: in key order one swatch per concept (a 14-pixel
// square with corners of 3 in the concept's colour, then its label at 12 pixels), 10 pixels apart,
// wrapping onto further lines 6 pixels apart, then an edit icon. A click anywhere emits tapped().
class ColorKeyBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwatchSize = 14;
    static constexpr int kSwatchGap = 10;
    static constexpr int kLineGap = 6;

    explicit ColorKeyBar(QWidget* parent = nullptr);

    void setColorKey(const QList<ColorConcept>& concepts);
    const QList<ColorConcept>& colorKey() const { return m_concepts; }

    // Where each swatch (square and label) and then the edit icon go at `width`.
    QList<QRect> itemRects(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont labelFont() const;

    QList<ColorConcept> m_concepts;
};
