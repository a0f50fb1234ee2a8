/*
 * Turns elapsed clock time into a position and the position into the page's geometry inside its
 * parent. The constructor starts the slide at once, and each frame computes the position afresh
 * from the start time, so a late frame loses no distance. Reaching the target and finish() both
 * lead to end(), which stops the clock before it announces the end.
 */
#include "page_slide.h"

#include <app/utils/frame_clock.h>

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

PageSlide::PageSlide(QWidget* page, Direction direction, FrameClock& clock, QObject* parent)
    : QObject(parent), m_page(page), m_direction(direction), m_clock(clock),
      m_position(direction == Direction::in ? 0.0 : 1.0)
{
    start();
}

PageSlide::~PageSlide()
{
    if (m_running) {
        m_clock.stop();
    }
}

QRect PageSlide::pageGeometry(const QRect& area, double position)
{
    // At width 800 and position 0.5 the eased value is 0.875, which leaves the page 100 pixels
    // right of its place.
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(position, 0.0, 1.0));
    const int offset = static_cast<int>(std::lround((1.0 - eased) * area.width()));
    return area.translated(offset, 0);
}

void PageSlide::start()
{
    m_running = true;
    m_startPosition = m_position;
    m_startMs = m_clock.nowMs();
    if (m_page && m_direction == Direction::out) {
        // Going: clicks land on the page beneath, which is the top page already.
        m_page->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    place();
    m_clock.start([this] { onFrame(); });
}

void PageSlide::reverse()
{
    if (!m_running || m_direction == Direction::out) {
        return;
    }
    m_direction = Direction::out;
    start();
}

void PageSlide::onFrame()
{
    // Time counts as a share of the whole way, so a page turned back at 0.4 is out after 100 ms,
    // not 250.
    const double travelled = static_cast<double>(m_clock.nowMs() - m_startMs) / kDurationMs;
    const double target = m_direction == Direction::in ? 1.0 : 0.0;
    m_position = m_direction == Direction::in ? std::min(target, m_startPosition + travelled)
                                              : std::max(target, m_startPosition - travelled);
    // The exact comparison holds because min and max return the target itself once it is reached
    // or passed.
    if (m_position == target) {
        end();
        return;
    }
    place();
}

void PageSlide::place()
{
    if (m_page && m_page->parentWidget() != nullptr) {
        m_page->setGeometry(pageGeometry(m_page->parentWidget()->rect(), m_position));
    }
}

void PageSlide::finish()
{
    if (m_running) {
        m_position = m_direction == Direction::in ? 1.0 : 0.0;
        end();
    }
}

void PageSlide::end()
{
    m_running = false;
    m_clock.stop();
    if (m_direction == Direction::in) {
        place();
    } else if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    emit ended();
}
