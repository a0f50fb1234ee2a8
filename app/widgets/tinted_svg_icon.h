#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <future>
#include <optional>

// An SVG image drawn in one colour (its shapes keep their outline and transparency, their own
// colours are replaced): a fixed colour, or the on-surface colour of the theme it lives under.
// The picture is rendered once per colour and pixel ratio; with a fixed colour the first one is
// rendered on a thread of its own as soon as the colour is set, so a screen's first paint finds it
// ready.
class TintedSvgIcon : public QWidget {
    Q_OBJECT
public:
    TintedSvgIcon(const QString& resourcePath, QSize size, QWidget* parent = nullptr);

    // A fixed colour; an invalid one follows the theme's on-surface colour.
    void setColor(const QColor& color);
    QColor effectiveColor() const;

    // The picture at a size in a colour (device pixels × ratio); a null image when the file is not
    // an SVG image.
    static QImage render(const QString& resourcePath, QSize size, const QColor& color, qreal devicePixelRatio = 1.0);

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture for a colour at a pixel ratio, and whether it is the one wanted.
    struct Rendering {
        QRgb color = 0;
        qreal devicePixelRatio = 1.0;
        bool matches(const QColor& wanted, qreal ratio) const
        {
            return color == wanted.rgba() && devicePixelRatio == ratio;
        }
    };
    QImage pictureFor(const QColor& color, qreal devicePixelRatio);

    QString m_path;
    QSize m_size;
    QColor m_color;
    std::optional<Rendering> m_rendered;
    QImage m_picture;
    // A rendering started ahead of the first paint.
    std::optional<Rendering> m_aheadOf;
    std::future<QImage> m_ahead;
};
