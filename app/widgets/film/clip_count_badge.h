#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The number of a play's clips on its card: "1 clip", "3 clips" in small bold light purple
// (purple 200) on a translucent purple pill (purple 600 at 20 %) laid over a dark backing (so the
// light text stays readable over a light card), kept 6 px from the bottom-right
// corner of the widget it is laid on, whatever that widget's size. It takes no pointer events, so
// a click on it reaches the card.
class ClipCountBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerInset = 6;
    // The text's colour (purple 200) and the pill's (purple 600 at 20 %), which other marks of a
    // play's clips take too.
    static constexpr QRgb kInk = 0xFFCE93D8;
    static constexpr QRgb kFill = 0x338E24AA;

    explicit ClipCountBadge(QWidget* card);

    // An empty text hides the badge.
    void setText(const QString& text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;

    // The badge of `card`, made when `text` is not empty; an empty text hides an existing one.
    static void dress(QWidget* card, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QString m_text;
};
