/*
 * Keeps a child widget at a given aspect ratio, centred across the box and limited to a share of
 * the window's height. One function, childRect(), gives both the height reported to the layout and
 * the child's place, so the two agree. Because the window's height enters that result, the box
 * filters the events of the window it sits in and places the child again when that window is
 * resized.
 */
#include "film_video_box.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

FilmVideoBox::FilmVideoBox(double aspect, QWidget* child, double maxHeightFraction, QWidget* parent)
    : QWidget(parent)
    , m_aspect(aspect)
    , m_child(child)
    , m_maxHeightFraction(maxHeightFraction)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_child != nullptr) {
        m_child->setParent(this);
    }
}

void FilmVideoBox::setAspect(double aspect)
{
    if (aspect == m_aspect) {
        return;
    }
    m_aspect = aspect;
    // updateGeometry() only asks the layout to run again; the box may keep its size and get no
    // resize event, so the child is placed here as well.
    updateGeometry();
    placeChild();
}

QRectF FilmVideoBox::childRect(double aspect, double availableWidth, double screenWidth, double screenHeight,
                               double maxHeightFraction)
{
    const double maxHeight = screenHeight * maxHeightFraction;
    // Zero, negative and NaN ratios all fail this test and take the default, so the division below
    // never sees them.
    const double ratio = aspect > 0 ? aspect : kDefaultAspect;
    const double available = (availableWidth < 0 || !std::isfinite(availableWidth)) ? screenWidth : availableWidth;
    double w = available;
    double h = w / ratio;
    // With aspect 2, width 1600, window height 800 and fraction 0.5, the height of 800 passes the
    // limit of 400, so the child becomes 800 x 400 at x = 400.
    if (h > maxHeight) {
        h = maxHeight;
        w = maxHeight * ratio;
    }
    return {(available - w) / 2, 0, w, h};
}

QSizeF FilmVideoBox::screenSize() const
{
    // "Screen" is the window this box is shown in; before it has one, the primary screen.
    if (const QWidget* top = window(); top != nullptr && top != this) {
        return top->size();
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return screen->availableSize();
    }
    return {};
}

int FilmVideoBox::heightForWidth(int width) const
{
    const QSizeF screen = screenSize();
    return static_cast<int>(std::round(
        childRect(m_aspect, width, screen.width(), screen.height(), m_maxHeightFraction).height()));
}

QSize FilmVideoBox::sizeHint() const
{
    const int w = static_cast<int>(screenSize().width());
    return {w, heightForWidth(w)};
}

void FilmVideoBox::placeChild()
{
    if (m_child == nullptr) {
        return;
    }
    const QSizeF screen = screenSize();
    m_child->setGeometry(
        childRect(m_aspect, width(), screen.width(), screen.height(), m_maxHeightFraction).toRect());
}

void FilmVideoBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

bool FilmVideoBox::event(QEvent* event)
{
    // The height depends on the window's height too.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // Show also covers an ancestor moved to another window, which sends this box no
        // ParentChange.
        watchWindow();
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void FilmVideoBox::watchWindow()
{
    QWidget* top = window();
    if (top == m_watchedWindow) {
        return;
    }
    if (m_watchedWindow != nullptr) {
        m_watchedWindow->removeEventFilter(this);
    }
    // A box that is itself the window watches nothing; its own resizeEvent() places the child.
    m_watchedWindow = top != this ? top : nullptr;
    if (m_watchedWindow != nullptr) {
        m_watchedWindow->installEventFilter(this);
    }
}

bool FilmVideoBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        updateGeometry();
        placeChild();
    }
    return QWidget::eventFilter(watched, event);
}
