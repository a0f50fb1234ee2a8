/*
 * Shows queued messages one at a time in a panel that slides up from the bottom of an area.
 * showMessage() enqueues; showNext() takes the front message and starts the slide and the timer;
 * dismissCurrent(), called by the timeout, the action button or from outside, ends it and calls
 * showNext() again. m_current marks a message as showing and decides whether the next may start.
 * The host registers itself as a property of its area, where of() looks it up.
 */
#include "transient_message_host.h"

#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>
#include <app/utils/nearest_property.h>
#include <app/utils/qt_timer_source.h>
#include <app/widgets/app_button.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kHostProperty = "gridwrightMessageHost";
constexpr int kMessageMargin = 16;
constexpr int kMessageMinWidth = 344;
constexpr int kMessageMaxWidth = 600;

} // namespace

TransientMessageHost::TransientMessageHost(QWidget* area)
    : QWidget(area), m_area(area), m_timer(std::make_unique<QtTimerSource>())
{
    setObjectName(u"TransientMessageHost"_s);
    // Unhandled clicks on the message stop here instead of passing on to the area.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    m_label = new QLabel(this);
    m_label->setObjectName(u"transientMessageText"_s);
    m_label->setWordWrap(true);
    m_label->setMinimumHeight(36);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_label, 1);
    m_action = new AppButton({}, AppButton::Variant::text, this);
    m_action->setObjectName(u"transientMessageAction"_s);
    m_action->hide();
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QAbstractButton::clicked, this, [this] {
        if (m_current && m_current->action && m_current->action->onPressed) {
            // Copied because dismissCurrent() resets m_current, which holds it; the message is
            // gone, and the next one may show, before the action runs.
            const auto callback = m_current->action->onPressed;
            dismissCurrent();
            callback();
            return;
        }
        dismissCurrent();
    });

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_slideProgress = value.toReal();
        place(m_slideProgress);
    });

    if (area != nullptr) {
        area->setProperty(kHostProperty, QVariant::fromValue<QObject*>(this));
        area->installEventFilter(this);
    }
    applyThemeColors();
    hide();
}

TransientMessageHost::~TransientMessageHost()
{
    // m_area is null once the area is destroyed; a living one must not keep pointing at a dead
    // host.
    if (m_area) {
        m_area->setProperty(kHostProperty, QVariant());
    }
}

TransientMessageHost* TransientMessageHost::of(const QWidget* context)
{
    auto search = [](const QWidget* start) {
        return qobject_cast<TransientMessageHost*>(nearestProperty(start, kHostProperty).value<QObject*>());
    };
    if (TransientMessageHost* host = search(context)) {
        return host;
    }
    // A context outside every area with a host goes through its navigator: first the navigator's
    // own surroundings, then a host anywhere in its window.
    if (Navigator* navigator = Navigator::of(context)) {
        if (TransientMessageHost* host = search(navigator)) {
            return host;
        }
        return navigator->window()->findChild<TransientMessageHost*>();
    }
    return nullptr;
}

void TransientMessageHost::showFor(const QWidget* context, const QString& text, int durationMs)
{
    if (TransientMessageHost* host = of(context)) {
        host->showMessage(text, durationMs);
        return;
    }
    std::fprintf(stderr, "[messages] No message host for: %s\n", qPrintable(text));
}

void TransientMessageHost::showMessage(const QString& text, int durationMs, std::optional<Action> action,
                                       const QColor& background)
{
    // A duration of 0 or less becomes the default 4000 ms.
    m_queue.enqueue(Message{text, durationMs > 0 ? durationMs : kDefaultDurationMs, std::move(action), background});
    if (!m_current) {
        showNext();
    }
}

void TransientMessageHost::dismissCurrent()
{
    if (!m_current) {
        return;
    }
    m_timer->stop();
    const QString text = m_current->text;
    // Cleared before the signal, so a listener that calls showMessage() gets the front of the
    // queue shown at once; the showNext() below then returns early.
    m_current.reset();
    hide();
    emit messageHidden(text);
    showNext();
}

void TransientMessageHost::clear()
{
    // Emptied first, since dismissCurrent() would otherwise show the next message.
    m_queue.clear();
    dismissCurrent();
}

void TransientMessageHost::setTimerSource(std::unique_ptr<TimerSource> timer)
{
    if (!timer) {
        return;
    }
    m_timer->stop();
    m_timer = std::move(timer);
    if (m_current) {
        // A message already showing starts its full duration again on the new timer.
        m_timer->start(m_current->durationMs, [this] { dismissCurrent(); });
    }
}

void TransientMessageHost::showNext()
{
    if (m_current || m_queue.isEmpty()) {
        return;
    }
    m_current = m_queue.dequeue();
    m_label->setText(m_current->text);
    m_label->setAccessibleName(m_current->text);
    // Must follow the new m_current, whose background decides the text colour.
    applyThemeColors();
    if (m_current->action) {
        m_action->setText(m_current->action->label);
        m_action->show();
    } else {
        m_action->hide();
    }
    show();
    raise();
    m_slide->stop();
    m_slideProgress = 0.0;
    // Moves the panel to the start position before the animation's first step, as its geometry may
    // still be the previous message's.
    place(0.0);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->start();
    // The duration counts from the start of the slide, so the slide's 150 ms are part of it.
    m_timer->start(m_current->durationMs, [this] { dismissCurrent(); });
    emit messageShown(m_current->text);
}

void TransientMessageHost::place(qreal slide)
{
    if (!m_area) {
        return;
    }
    const QRect area = m_area->rect();
    const int available = qMax(0, area.width() - 2 * kMessageMargin);
    const int preferred = qMax(kMessageMinWidth, sizeHint().width());
    // The area wins over both limits: 320 wide leaves 288, below the minimum of 344.
    const int width = qMin(qMin(preferred, kMessageMaxWidth), available);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    const int finalY = area.bottom() + 1 - kMessageMargin - height;
    // For a height of 48 in an area 800 high, y runs from 800, just below the area, to 736.
    const int y = finalY + qRound((1.0 - slide) * (height + kMessageMargin));
    setGeometry(area.left() + (area.width() - width) / 2, y, width, height);
}

void TransientMessageHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme& theme = AppTheme::of(this);
    const qreal radius = theme.shape.snackbar;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_current && m_current->background.isValid() ? m_current->background : theme.colors.inverseSurface);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

bool TransientMessageHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize && isVisible()) {
        // The last progress is used, so a resize during the slide does not make the message jump
        // to its end.
        place(m_slideProgress);
    }
    if (watched == m_area && event->type() == QEvent::ChildAdded && isVisible()) {
        // Stay above widgets added to the area later (new screens, overlays).
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void TransientMessageHost::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
    QWidget::changeEvent(event);
}

void TransientMessageHost::applyThemeColors()
{
    const AppTheme& theme = AppTheme::of(this);
    m_label->setFont(theme.text.bodyMedium);
    QPalette palette = m_label->palette();
    QColor text = theme.colors.onInverseSurface;
    if (m_current && m_current->background.isValid()) {
        // qGray weighs green most, at 16 of 32 parts: pure green gives 127 and takes the text for
        // dark grounds, white gives 255 and takes the other.
        text = qGray(m_current->background.rgb()) > 160 ? theme.roles.messageTextOnLight : theme.roles.messageTextOnDark;
    }
    palette.setColor(QPalette::WindowText, text);
    m_label->setPalette(palette);
    m_action->setCustomColors(Qt::transparent, theme.colors.inversePrimary);
}
