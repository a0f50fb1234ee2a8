/*
 * Runs the life of an overlay, from opening through the navigator to deleting itself after its
 * leave animation. A single progress value between 0 and 1 drives scrim, shadow, panel opacity and
 * panel placement; enter() animates it up and leave() animates it down from wherever it stands.
 * finish() is the way out for Escape and clicks outside the panel: it asks the navigator to remove
 * the route and falls back to leave(). Once leaving has begun, further calls to finish(), enter()
 * or leave() do nothing.
 */
#include "overlay_route.h"

#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>
#include <app/utils/soft_assert.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEnterMs = 200;
constexpr int kLeaveMs = 150;

// Radii run clockwise from the top left. Each arcTo() takes the square holding the corner's full
// circle, so a radius of 28 needs a 56 by 56 box; a sweep of -90 is clockwise, as Qt counts angles
// counter-clockwise from three o'clock.
QPainterPath roundedPath(const QRectF& rect, const std::array<int, 4>& radii)
{
    const qreal tl = radii[0];
    const qreal tr = radii[1];
    const qreal br = radii[2];
    const qreal bl = radii[3];
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// The overlay's visible surface: a rounded rectangle in the surface colour.
class OverlayPanel final : public QWidget {
public:
    explicit OverlayPanel(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"overlayPanel"_s);
        setAttribute(Qt::WA_StyledBackground, false);
    }

    // While unset, the theme's surface colour is looked up at each paint, so the panel follows a
    // theme change.
    std::optional<QColor> color;
    std::array<int, 4> radii{28, 28, 28, 28};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color.value_or(AppTheme::of(this).colors.surface));
        painter.drawPath(roundedPath(QRectF(rect()), radii));
    }
};

} // namespace

OverlayRoute::OverlayRoute(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Keeps mouse events that the overlay leaves unhandled from travelling on to its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    m_panel = new OverlayPanel(this);
    // Content that grows or shrinks (a field's error text appearing) re-places the panel.
    m_panel->installEventFilter(this);
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Both directions end here. stop() in the middle of a run emits no finished(), so turning
        // an entry into a leave does not delete the overlay early.
        if (m_leaving) {
            hide();
            deleteLater();
        } else if (m_fade != nullptr) {
            // Rendering through an effect costs a buffer per frame; drop it once shown.
            m_panel->setGraphicsEffect(nullptr);
            // The panel owned the effect and has just deleted it. With the pointer cleared,
            // setProgress() skips the opacity and leave() knows to build a new effect.
            m_fade = nullptr;
        }
    });
}

OverlayRoute::~OverlayRoute() = default;

QCoro::Task<QVariant> OverlayRoute::open(QWidget* context)
{
    Navigator* navigator = Navigator::of(context);
    // Without a navigator the overlay disposes of itself and the caller gets an invalid QVariant,
    // the same answer as a dismissal without a result.
    if (!GW_SOFT_ASSERT(navigator != nullptr, "an overlay needs a navigator")) {
        deleteLater();
        co_return QVariant();
    }
    // An overlay takes the theme of the screen it opens over: a page that keeps a look of its own
    // (the account page is dark in every theme mode) gets dialogs and sheets in that look.
    const AppTheme& contextTheme = AppTheme::of(context);
    if (contextTheme.brightness != AppTheme::of(navigator).brightness) {
        setParent(navigator);
        AppTheme::applyTo(this, contextTheme.brightness);
        // The overlay itself is the scrim: it paints only what paintEvent paints.
        setAutoFillBackground(false);
    }
    co_return co_await navigator->showOverlay(this);
}

void OverlayRoute::finish(const QVariant& result)
{
    if (m_leaving) {
        return;
    }
    // While the navigator holds this route, removal goes through it so that its stack and the
    // waiting result stay in step. A false answer means the route is not on the stack, and the
    // overlay then leaves on its own.
    if (auto* navigator = qobject_cast<Navigator*>(parentWidget())) {
        if (navigator->removeRoute(this, result)) {
            return;
        }
    }
    leave(result);
}

void OverlayRoute::setPanelColor(const QColor& color)
{
    static_cast<OverlayPanel*>(m_panel)->color = color;
    m_panel->update();
}

void OverlayRoute::setPanelRadii(int topLeft, int topRight, int bottomRight, int bottomLeft)
{
    static_cast<OverlayPanel*>(m_panel)->radii = {topLeft, topRight, bottomRight, bottomLeft};
    m_panel->update();
}

void OverlayRoute::enter()
{
    if (m_entered || m_leaving) {
        return;
    }
    m_entered = true;
    if (parentWidget() != nullptr) {
        setGeometry(parentWidget()->rect());
    }
    show();
    raise();
    // The effect goes in at zero opacity before progress is reset and the animation starts, so the
    // panel never shows at full strength first.
    if (fadesPanel()) {
        m_fade = new QGraphicsOpacityEffect(m_panel);
        m_fade->setOpacity(0.0);
        m_panel->setGraphicsEffect(m_fade);
    }
    setProgress(0.0);
    focusInitial();
    animateTo(1.0, kEnterMs);
}

void OverlayRoute::leave(const QVariant& result)
{
    if (m_leaving) {
        return;
    }
    // Set before finished() is emitted, so a slot that calls finish() or leave() again returns at
    // once.
    m_leaving = true;
    // The page beneath can be clicked while the overlay is still fading out.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (isAncestorOf(QApplication::focusWidget())) {
        QApplication::focusWidget()->clearFocus();
    }
    if (!m_finishedEmitted) {
        m_finishedEmitted = true;
        emit finished(result);
    }
    // An overlay that was never entered, or is hidden, has nothing to animate and goes straight
    // away.
    if (!m_entered || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    // The effect was dropped once the entry ended, so it is rebuilt at the current progress; a
    // leave during the entry reuses the one still in place.
    if (fadesPanel() && m_fade == nullptr) {
        m_fade = new QGraphicsOpacityEffect(m_panel);
        m_fade->setOpacity(m_progress);
        m_panel->setGraphicsEffect(m_fade);
    }
    animateTo(0.0, kLeaveMs);
}

void OverlayRoute::animateTo(qreal target, int durationMs)
{
    m_animation->stop();
    // Starting from the current progress avoids a jump: leaving at 0.6 runs from 0.6 to 0, still
    // over the full duration.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(target > m_progress ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_animation->start();
}

void OverlayRoute::setProgress(qreal progress)
{
    m_progress = progress;
    if (m_fade != nullptr) {
        m_fade->setOpacity(progress);
    }
    m_panel->setGeometry(panelGeometryAt(rect(), progress));
    update();
}

// Ignores the progress, so with this placement the panel holds still while the animation runs.
QRect OverlayRoute::panelGeometryAt(const QRect& area, qreal) const
{
    return panelGeometry(area);
}

bool OverlayRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::LayoutRequest && isVisible() && !m_leaving) {
        const QRect wanted = panelGeometryAt(rect(), m_progress);
        // Relayout happens just when the wanted geometry differs, which spares a repaint for
        // layout requests that change nothing.
        if (wanted != m_panel->geometry()) {
            relayout();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayRoute::relayout()
{
    m_panel->setGeometry(panelGeometryAt(rect(), m_progress));
    update();
}

void OverlayRoute::focusInitial()
{
    setFocus(Qt::OtherFocusReason);
}

// Returns the content now in place, which is the old widget when the new one is null or the same.
// The old widget is deleted later, so a call from one of its own signal handlers is survivable.
QWidget* OverlayRoute::swapContent(QWidget* old, QWidget* content, QBoxLayout* layout)
{
    if (content == nullptr || content == old) {
        return old;
    }
    if (old != nullptr) {
        old->deleteLater();
    }
    content->setParent(m_panel);
    layout->addWidget(content, 1);
    relayout();
    return content;
}

// Takes the first match in child order, not tab order. Visibility is judged relative to the panel,
// so it works before the overlay is on screen. Answers false when nothing qualifies, leaving the
// focus as it was.
bool OverlayRoute::focusFirstControl(bool includeButtons)
{
    for (QWidget* child : m_panel->findChildren<QWidget*>()) {
        if (child->isVisibleTo(m_panel) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)
            && child->focusProxy() == nullptr && (includeButtons || !qobject_cast<QAbstractButton*>(child))) {
            child->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void OverlayRoute::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTheme& theme = AppTheme::of(this);
    if (m_scrimOpacity > 0) {
        painter.fillRect(rect(), AppTheme::withOpacity(theme.colors.scrim, m_scrimOpacity * m_progress));
    }
    // A soft shadow under the panel.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF panelRect = QRectF(m_panel->geometry());
    const auto& radii = static_cast<OverlayPanel*>(m_panel)->radii;
    // Six faint layers overlap into a soft edge: about 24% opacity next to the panel at full
    // progress, thinning to 4.5% at the rim. The last layer has a spread of 9 and is shifted down
    // by 2, so it reaches 7 pixels above the panel and 11 below.
    for (int i = 1; i <= 6; ++i) {
        const qreal spread = i * 1.5;
        QColor shadow = theme.colors.shadow;
        shadow.setAlphaF(static_cast<float>(0.045 * m_progress));
        painter.setBrush(shadow);
        const std::array<int, 4> grown{radii[0] + static_cast<int>(spread), radii[1] + static_cast<int>(spread),
                                       radii[2] + static_cast<int>(spread), radii[3] + static_cast<int>(spread)};
        painter.drawPath(roundedPath(panelRect.adjusted(-spread, -spread + 2, spread, spread + 2), grown));
    }
}

void OverlayRoute::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OverlayRoute::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Accepted even when Escape may not dismiss the overlay, so the key does not reach the
        // navigator and pop a page.
        event->accept();
        if (m_escapeDismissible) {
            finish({});
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayRoute::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Presses that the panel's content ignores also arrive here, hence the check that the point
    // lies outside the panel.
    if (m_barrierDismissible && !m_panel->geometry().contains(event->position().toPoint())) {
        finish({});
    }
}

void OverlayRoute::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

bool OverlayRoute::event(QEvent* event)
{
    // Escape belongs to the overlay, not to shortcuts of the screen beneath.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, which
            // keyPressEvent() then handles.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool OverlayRoute::focusNextPrevChild(bool next)
{
    // Tab cycles through the overlay's own controls only.
    QWidget* start = QApplication::focusWidget();
    // With the focus outside the overlay, the walk starts at the overlay itself, so Tab brings the
    // focus back in.
    if (start == nullptr || !(start == this || isAncestorOf(start))) {
        start = this;
    }
    QWidget* candidate = start;
    // The focus chain is a ring through the whole window, so widgets outside the overlay are
    // stepped over; the walk ends back at its start or after 500 steps.
    for (int guard = 0; guard < 500; ++guard) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == nullptr || candidate == start) {
            break;
        }
        if (candidate != this && isAncestorOf(candidate) && candidate->isVisibleTo(this) && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus) && candidate->focusProxy() == nullptr) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // True even when no other control was found, so that the focus stays put and Qt does not look
    // for a target elsewhere.
    return true;
}
