#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// An SVG image drawn in one colour (its shapes keep their outline and transparency, their own
// colours are replaced): a fixed colour, or the on-surface colour of the theme it lives under.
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
    QString m_path;
    QSize m_size;
    QColor m_color;
};
