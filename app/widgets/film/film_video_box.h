#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The box of a film player: the full available width, and the height of the video at its aspect
// ratio (16:9 when the ratio is not positive) but no more than maxHeightFraction of the window's
// height; the child is centred in a box of that aspect ratio.
class FilmVideoBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultAspect = 16.0 / 9.0;

    // Takes ownership of the child.
    FilmVideoBox(double aspect, QWidget* child, double maxHeightFraction, QWidget* parent = nullptr);

    void setAspect(double aspect);
    double aspect() const { return m_aspect; }
    double maxHeightFraction() const { return m_maxHeightFraction; }
    QWidget* child() const { return m_child; }

    // The child's box for an available width (unbounded: negative or infinite, the screen's width)
    // and a screen height: x and y relative to the box's top left, height the box's own height.
    static QRectF childRect(double aspect, double availableWidth, double screenWidth, double screenHeight,
                            double maxHeightFraction);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();

    QSizeF screenSize() const;
    void placeChild();

    double m_aspect;
    QPointer<QWidget> m_child;
    double m_maxHeightFraction;
    QPointer<QWidget> m_watchedWindow;
};
