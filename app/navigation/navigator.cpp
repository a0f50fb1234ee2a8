/*
 * Keeps a stack of pages and overlays as child widgets and gives whoever pushes one a task that
 * ends when that route leaves. Routes enter through addEntry and leave through removeAt, which
 * settle the slide, visibility and focus and then announce the change. The last entry is the top.
 * At most one slide runs at a time, and m_slideBeneath and m_retireAfterSlide belong to it until
 * onSlideEnded clears them. Replacing the root page is the exception: it swaps the widget inside
 * its entry, so the waiting task goes on.
 */
#include "navigator.h"

#include <app/navigation/navigator_key.h>
#include <app/navigation/overlay_route.h>
#include <app/navigation/page_slide.h>
#include <app/navigation/route_completion.h>
#include <app/utils/qt_frame_clock.h>
#include <app/utils/soft_assert.h>

#include <platform/log.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// For calls that show nothing: the completion is finished beforehand, so the caller still gets a
// task, and its result is an invalid QVariant.
std::shared_ptr<RouteCompletion> completedWithNothing()
{
    auto completion = std::make_shared<RouteCompletion>();
    completion->complete({});
    return completion;
}

bool isInside(const QWidget* widget, const QWidget* ancestor)
{
    // isAncestorOf does not count a widget as its own ancestor, so equality is tested separately.
    return widget != nullptr && ancestor != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"Navigator"_s);
    setFocusPolicy(Qt::ClickFocus);
}

Navigator::~Navigator()
{
    // The slide runs on the navigator's clock: it goes first.
    delete m_slide;
    m_slide = nullptr;
    // Whoever waits for a route still hears from it: nothing was returned.
    std::vector<Entry> entries = std::move(m_entries);
    // A moved-from vector has no specified content, so it is emptied explicitly. Anything that
    // runs from the completions below then finds an empty stack.
    m_entries.clear();
    for (Entry& entry : entries) {
        if (entry.widget) {
            // The child widgets are deleted later by the base class destructor, when m_entries is
            // already gone, so the handler that searches it must not run then.
            disconnect(entry.widget, &QObject::destroyed, this, nullptr);
        }
        entry.completion->complete({});
    }
}

Navigator* Navigator::of(const QWidget* context)
{
    // The search starts at the context itself, and the nearest navigator wins when they are
    // nested. The key is asked only when no parent is a navigator.
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            return navigator;
        }
    }
    const NavigatorKey* key = NavigatorKey::of(context);
    return key != nullptr ? key->currentState() : nullptr;
}

void Navigator::attachKey(NavigatorKey* key)
{
    if (key != nullptr) {
        key->attach(this);
    }
}

QWidget* Navigator::buildNamedPage(const RouteSettings& settings) const
{
    // The sources are asked in turn: the route table, the generator, then the page for unknown
    // routes. A null page from either of the first two passes the question on.
    if (const auto found = m_routes.constFind(settings.name); found != m_routes.constEnd() && *found) {
        if (QWidget* page = (*found)(settings)) {
            return page;
        }
    }
    if (m_generator) {
        if (QWidget* page = m_generator(settings)) {
            return page;
        }
    }
    if (m_unknownRoute) {
        return m_unknownRoute(settings);
    }
    return nullptr;
}

QCoro::Task<QVariant> Navigator::awaitResult(std::shared_ptr<RouteCompletion> completion)
{
    // The coroutine holds its own shared pointer, so the completion outlives the stack entry for
    // as long as someone waits.
    co_return co_await RouteCompletion::Awaiter(std::move(completion));
}

std::shared_ptr<RouteCompletion> Navigator::addEntry(QWidget* widget, RouteSettings settings, bool isOverlay,
                                                     PageTransition transition)
{
    // There is only one slide pointer, so a running slide is brought to its end before the stack
    // changes.
    finishSlide();
    // This has to happen while the old top is still the last entry, since the focus is stored
    // there.
    rememberFocus();
    Entry entry;
    entry.settings = std::move(settings);
    entry.widget = widget;
    entry.isOverlay = isOverlay;
    entry.isRoot = m_entries.empty();
    // Overlays do not take part in page slides, whatever the caller asked for.
    entry.transition = isOverlay ? PageTransition::standard : transition;
    entry.completion = std::make_shared<RouteCompletion>();
    // Copied out before the entry is moved into the stack.
    auto completion = entry.completion;
    widget->setParent(this);
    widget->setGeometry(rect());
    m_entries.push_back(std::move(entry));
    watchRouteWidget(widget, completion);
    // The slide starts after the push, because it looks for the page below the new one, and before
    // updateVisibility, which has to know which widget the slide is moving and which must stay
    // visible beneath it.
    if (m_entries.back().transition == PageTransition::slide) {
        startSlide(widget, true);
    }
    updateVisibility();
    activateTop();
    emit routesChanged();
    return completion;
}

void Navigator::watchRouteWidget(QWidget* widget, const std::shared_ptr<RouteCompletion>& completion)
{
    // A route widget deleted by someone else leaves the stack with nothing.
    connect(widget, &QObject::destroyed, this, [this, completion] {
        // The entry is found by its completion: QPointers to the widget are already null when
        // destroyed is emitted, and an index stored at push time could have shifted since.
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].completion == completion) {
                removeAt(i, {});
                return;
            }
        }
    });
}

QCoro::Task<QVariant> Navigator::nothingToShow()
{
    GW_SOFT_ASSERT(false, "no page for the route name");
    return awaitResult(completedWithNothing());
}

QCoro::Task<QVariant> Navigator::push(QWidget* page, RouteSettings settings, PageTransition transition)
{
    if (!GW_SOFT_ASSERT(page != nullptr, "push needs a page")) {
        return awaitResult(completedWithNothing());
    }
    return awaitResult(addEntry(page, std::move(settings), false, transition));
}

QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariant arguments, PageTransition transition)
{
    RouteSettings settings{std::move(name), std::move(arguments)};
    // The page is built before the settings are moved on to push.
    QWidget* page = buildNamedPage(settings);
    return page != nullptr ? push(page, std::move(settings), transition) : nothingToShow();
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget* page, QVariant result, RouteSettings settings)
{
    if (!GW_SOFT_ASSERT(page != nullptr, "pushReplacement needs a page")) {
        return awaitResult(completedWithNothing());
    }
    const bool hadTop = !m_entries.empty();
    // The new page goes in first and the old top is removed from beneath it: [A, B] becomes [A, B,
    // C], and index 3 - 2 = 1 is B. The old route's waiter receives `result`.
    auto completion = addEntry(page, std::move(settings), false);
    if (hadTop) {
        removeAt(m_entries.size() - 2, result);
    }
    return awaitResult(std::move(completion));
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(QString name, QVariant result, QVariant arguments)
{
    RouteSettings settings{std::move(name), std::move(arguments)};
    QWidget* page = buildNamedPage(settings);
    return page != nullptr ? pushReplacement(page, std::move(result), std::move(settings)) : nothingToShow();
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(QWidget* page, RoutePredicate predicate, RouteSettings settings)
{
    if (!GW_SOFT_ASSERT(page != nullptr, "pushAndRemoveUntil needs a page")) {
        return awaitResult(completedWithNothing());
    }
    auto completion = addEntry(page, std::move(settings), false);
    // Works downwards from just beneath the new page. With [Home, List, Detail] and a predicate
    // matching Home, Detail and List go and Home stays. An empty predicate clears everything
    // below.
    while (m_entries.size() > 1) {
        const std::size_t below = m_entries.size() - 2;
        if (predicate && predicate(routeOf(m_entries[below]))) {
            break;
        }
        removeAt(below, {});
    }
    if (m_entries.size() == 1) {
        // Alone on the stack, the new page takes over the root mark that setRootPage checks.
        m_entries.front().isRoot = true;
    }
    return awaitResult(std::move(completion));
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveUntil(QString name, RoutePredicate predicate, QVariant arguments)
{
    RouteSettings settings{std::move(name), std::move(arguments)};
    QWidget* page = buildNamedPage(settings);
    return page != nullptr ? pushAndRemoveUntil(page, std::move(predicate), std::move(settings)) : nothingToShow();
}

void Navigator::setRootPage(QWidget* page, RouteSettings settings)
{
    if (page == nullptr) {
        return;
    }
    if (m_entries.empty()) {
        auto completion = addEntry(page, std::move(settings), false);
        Q_UNUSED(completion)
        return;
    }
    finishSlide();
    Entry& root = m_entries.front();
    // If the bottom entry is not a root page, the stack stays as it is and the page handed in is
    // deleted.
    if (!root.isRoot || root.isOverlay) {
        page->deleteLater();
        return;
    }
    if (root.widget == page) {
        return;
    }
    QPointer<QWidget> old = root.widget;
    root.widget = page;
    root.settings = std::move(settings);
    // The remembered control belongs to the page being replaced.
    root.savedFocus = nullptr;
    page->setParent(this);
    page->setGeometry(rect());
    if (old) {
        // The entry keeps its completion, by which the destroyed handler finds it. Left connected,
        // the old page's deletion would take the new page off the stack.
        disconnect(old, &QObject::destroyed, this, nullptr);
        retireWidget(old, false);
    }
    watchRouteWidget(page, root.completion);
    updateVisibility();
    // With other routes above the root, the focus stays with them.
    if (m_entries.size() == 1) {
        activateTop();
    }
    emit routesChanged();
}

QCoro::Task<QVariant> Navigator::showOverlay(OverlayRoute* overlay)
{
    if (!GW_SOFT_ASSERT(overlay != nullptr, "showOverlay needs an overlay")) {
        return awaitResult(completedWithNothing());
    }
    // The overlay's object name serves as its route name, so predicates such as withName can match
    // it.
    return awaitResult(addEntry(overlay, {overlay->objectName(), {}}, true));
}

bool Navigator::pop(const QVariant& result)
{
    if (!canPop()) {
        return false;
    }
    removeAt(m_entries.size() - 1, result);
    return true;
}

QCoro::Task<bool> Navigator::maybePop(QVariant result)
{
    // While one guard is still being asked, further requests are refused, so repeated presses of
    // Escape do not ask twice.
    if (!canPop() || m_guardPending) {
        co_return false;
    }
    // Both are weak pointers, because the navigator or the route may be deleted while the guard is
    // awaited.
    QPointer<Navigator> self(this);
    QPointer<QWidget> top = m_entries.back().widget;
    // The guard is copied out of the entry, which may move or disappear during the wait.
    if (WillPopGuard guard = m_entries.back().guard) {
        m_guardPending = true;
        // A guard that throws leaves this false, so the failure is logged and the route stays.
        bool allowed = false;
        try {
            allowed = co_await guard();
        } catch (const std::exception& error) {
            platform::logLine(u"[Navigator] Will-pop guard failed: "_s + QString::fromUtf8(error.what()));
        } catch (...) {
            platform::logLine(u"[Navigator] Will-pop guard failed"_s);
        }
        // Checked before any member is touched, including the pending flag.
        if (!self) {
            co_return false;
        }
        m_guardPending = false;
        if (!allowed || top.isNull()) {
            co_return false;
        }
    }
    // The stack may have changed during the wait, so the route is looked up again and popped only
    // if it is still the top.
    const int index = indexOfWidget(top);
    if (index < 0 || index != depth() - 1 || !canPop()) {
        co_return false;
    }
    removeAt(static_cast<std::size_t>(index), result);
    co_return true;
}

void Navigator::popUntil(const RoutePredicate& predicate)
{
    // The first match from the top stays and ends the loop; an empty predicate pops for as long as
    // canPop allows. Guards are not asked here.
    while (canPop() && !(predicate && predicate(routeOf(m_entries.back())))) {
        removeAt(m_entries.size() - 1, {});
    }
}

bool Navigator::removeRoute(QWidget* routeWidget, const QVariant& result)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        // Only the route's own widget matches, not a control inside it.
        if (m_entries[i].widget == routeWidget) {
            removeAt(i, result);
            return true;
        }
    }
    return false;
}

void Navigator::removeAt(std::size_t index, const QVariant& result)
{
    if (index >= m_entries.size()) {
        return;
    }
    const bool wasTop = index + 1 == m_entries.size();
    QWidget* const widget = m_entries[index].widget;
    // A page removed while it is still coming in is turned around instead of being finished first.
    const bool slidingIn = m_slide != nullptr && widget != nullptr && m_slide->page() == widget &&
                           m_slide->direction() == PageSlide::Direction::in;
    // The page that the slide is covering can leave without ending that slide.
    const bool passedOver = m_slide != nullptr && widget != nullptr && widget == m_slideBeneath;
    if (!slidingIn && !passedOver) {
        finishSlide();
    }
    // Taken out of the stack before anything else, so that the steps below see the stack without
    // this route, while its widget and completion stay at hand.
    Entry entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (entry.widget) {
        disconnect(entry.widget, &QObject::destroyed, this, nullptr);
        if (slidingIn) {
            // Turned back from where it stands; the slide deletes it when it is out.
            m_slide->reverse();
            m_slideBeneath = nullptr;
        } else if (passedOver) {
            // A replaced page stays beneath the page sliding over it until that one is in place.
            m_retireAfterSlide.append(entry.widget);
        } else if (wasTop && !entry.isOverlay && entry.transition == PageTransition::slide) {
            // The entry is already erased, so the slide finds the uncovered page as the current
            // one.
            startSlide(entry.widget, false);
        } else {
            retireWidget(entry.widget, entry.isOverlay);
        }
    }
    // Visibility comes before focus: activateTop restores the remembered control only if it is
    // visible.
    updateVisibility();
    if (wasTop) {
        activateTop();
    }
    // The waiter is told last, so if it goes on at once it finds the route gone and the next one
    // in place.
    entry.completion->complete(result);
    emit routesChanged();
}

void Navigator::retireWidget(QWidget* widget, bool isOverlay)
{
    if (isOverlay) {
        if (auto* overlay = qobject_cast<OverlayRoute*>(widget)) {
            // The overlay handles its own departure; it is neither hidden nor deleted here.
            overlay->leave();
            return;
        }
    }
    widget->hide();
    // Deletion is deferred because the call may come from an event handler of this very widget.
    widget->deleteLater();
}

int Navigator::indexOfWidget(const QWidget* widgetInRoute) const
{
    // Searched from the top down; a widget matches when it is the route's widget or lies inside
    // it. A null widget gives -1.
    for (int i = depth() - 1; i >= 0; --i) {
        if (isInside(widgetInRoute, m_entries[static_cast<std::size_t>(i)].widget)) {
            return i;
        }
    }
    return -1;
}

void Navigator::setWillPopGuard(QWidget* widgetInRoute, WillPopGuard guard)
{
    const int index = indexOfWidget(widgetInRoute);
    if (GW_SOFT_ASSERT(index >= 0, "the widget is not in a route of this navigator")) {
        m_entries[static_cast<std::size_t>(index)].guard = std::move(guard);
    }
}

void Navigator::setPopOnEscape(QWidget* widgetInRoute, bool enabled)
{
    const int index = indexOfWidget(widgetInRoute);
    if (GW_SOFT_ASSERT(index >= 0, "the widget is not in a route of this navigator")) {
        m_entries[static_cast<std::size_t>(index)].popOnEscape = enabled;
    }
}

Navigator::RoutePredicate Navigator::withName(const QString& name)
{
    return [name](const Route& route) { return route.settings.name == name; };
}

Navigator::RoutePredicate Navigator::removeAll()
{
    // Matches no route, so pushAndRemoveUntil stops nowhere and leaves only the new page.
    return [](const Route&) { return false; };
}

QWidget* Navigator::currentPage() const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (!it->isOverlay) {
            return it->widget;
        }
    }
    return nullptr;
}

QWidget* Navigator::topWidget() const
{
    return m_entries.empty() ? nullptr : m_entries.back().widget.data();
}

RouteSettings Navigator::currentSettings() const
{
    return m_entries.empty() ? RouteSettings{} : m_entries.back().settings;
}

QList<Navigator::Route> Navigator::routes() const
{
    QList<Route> out;
    for (const Entry& entry : m_entries) {
        out.append(routeOf(entry));
    }
    return out;
}

Navigator::Route Navigator::routeOf(const Entry& entry) const
{
    return Route{entry.settings, entry.widget, entry.isOverlay, entry.transition};
}

void Navigator::rememberFocus()
{
    if (m_entries.empty()) {
        return;
    }
    Entry& top = m_entries.back();
    QWidget* focus = QApplication::focusWidget();
    // Focus outside the top route is ignored, and the control remembered earlier is kept.
    if (isInside(focus, top.widget)) {
        top.savedFocus = focus;
    }
}

void Navigator::activateTop()
{
    if (m_entries.empty()) {
        m_lastTop = nullptr;
        return;
    }
    Entry& top = m_entries.back();
    if (!top.widget) {
        return;
    }
    // Tells a route that has just come to the top from one that was already there, so that an
    // overlay's enter() does not run again for the same top.
    const bool isNewTop = m_lastTop != top.widget;
    m_lastTop = top.widget;
    // A control that was deleted, hidden or disabled in the meantime is passed over, and the route
    // is treated as if nothing had been remembered.
    if (top.savedFocus && top.savedFocus->isVisible() && top.savedFocus->isEnabled()) {
        top.savedFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (top.isOverlay) {
        if (isNewTop) {
            if (auto* overlay = qobject_cast<OverlayRoute*>(top.widget.data())) {
                overlay->enter();
            }
        }
        return;
    }
    // A page that put the focus on one of its own controls as it showed (a text field to type in
    // at once) keeps it there.
    if (QWidget* focused = top.widget->focusWidget(); isNewTop && focused != nullptr && focused != top.widget
                                                      && top.widget->isAncestorOf(focused) && focused->isEnabled()) {
        return;
    }
    // Otherwise the page takes focus itself (or through its focus proxy), so that Escape reaches
    // the navigator and Tab moves to its first control.
    if (top.widget->focusPolicy() == Qt::NoFocus && top.widget->focusProxy() == nullptr) {
        top.widget->setFocusPolicy(Qt::ClickFocus);
    }
    top.widget->setFocus(Qt::OtherFocusReason);
}

void Navigator::updateVisibility()
{
    // Everything from the topmost page upwards is shown: in [A, B, overlay], A is hidden while B
    // and the overlay are visible. With no page at all, the index stays -1 and each overlay is
    // shown.
    int topPage = -1;
    for (int i = depth() - 1; i >= 0; --i) {
        if (!m_entries[static_cast<std::size_t>(i)].isOverlay) {
            topPage = i;
            break;
        }
    }
    QWidget* const sliding = m_slide != nullptr ? m_slide->page() : nullptr;
    for (int i = 0; i < depth(); ++i) {
        QWidget* widget = m_entries[static_cast<std::size_t>(i)].widget;
        if (widget == nullptr) {
            continue;
        }
        // The page under an incoming slide lies below the topmost page, but stays visible until it
        // is covered.
        const bool shown = i >= topPage || widget == m_slideBeneath;
        if (shown) {
            // The slide controls the position of its page, so the geometry is left alone here.
            if (widget != sliding) {
                widget->setGeometry(rect());
            }
            widget->show();
            // Raising from the bottom up makes the stacking on screen follow the order of the
            // entries.
            widget->raise();
        } else {
            widget->hide();
        }
    }
    if (m_slide != nullptr && m_slide->direction() == PageSlide::Direction::out && sliding != nullptr) {
        // A page going out passes over the page it uncovers.
        sliding->raise();
    }
}

void Navigator::setFrameClock(std::unique_ptr<FrameClock> clock)
{
    // The slide was given a reference to the old clock, so it must end before that clock is
    // replaced.
    finishSlide();
    m_frameClock = std::move(clock);
}

FrameClock& Navigator::frameClock()
{
    // The real clock is made on first use, unless one was set before.
    if (!m_frameClock) {
        m_frameClock = std::make_unique<QtFrameClock>();
    }
    return *m_frameClock;
}

QWidget* Navigator::pageBelowTop() const
{
    // The page beneath the top page, counting pages only.
    bool topSeen = false;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->isOverlay) {
            continue;
        }
        if (topSeen) {
            return it->widget;
        }
        topSeen = true;
    }
    return nullptr;
}

void Navigator::startSlide(QWidget* page, bool comingIn)
{
    // Nothing to slide over, or nowhere to slide: the page simply comes or goes.
    QWidget* const beneath = comingIn ? pageBelowTop() : currentPage();
    if (beneath == nullptr || !isVisible() || width() <= 0) {
        if (!comingIn) {
            // An outgoing page is no longer in the stack, so without a slide it has to be hidden
            // and deleted here.
            retireWidget(page, false);
        }
        return;
    }
    // Needed only on the way in. On the way out the uncovered page is the topmost one and is shown
    // anyway.
    m_slideBeneath = comingIn ? beneath : nullptr;
    m_slide = new PageSlide(page, comingIn ? PageSlide::Direction::in : PageSlide::Direction::out, frameClock(), this);
    connect(m_slide, &PageSlide::ended, this, &Navigator::onSlideEnded);
}

void Navigator::finishSlide()
{
    if (m_slide != nullptr) {
        m_slide->finish();
    }
}

void Navigator::onSlideEnded()
{
    // The slide's state is cleared before the rest runs, so updateVisibility lays out the routes
    // as with no slide. The slide itself is deleted later because this runs from its own signal.
    PageSlide* const ended = m_slide;
    m_slide = nullptr;
    m_slideBeneath = nullptr;
    if (ended != nullptr) {
        ended->deleteLater();
    }
    // The list is emptied as it is taken, so each replaced page is retired once; pages deleted
    // meanwhile read as null.
    const QList<QPointer<QWidget>> retired = std::exchange(m_retireAfterSlide, {});
    for (const QPointer<QWidget>& widget : retired) {
        if (widget) {
            retireWidget(widget, false);
        }
    }
    // With the slide over, the covered page is hidden and the top page gets the full rectangle.
    updateVisibility();
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    // Ended first, so that the slide does not go on moving a page that is given the new rectangle
    // below.
    finishSlide();
    QWidget::resizeEvent(event);
    for (const Entry& entry : m_entries) {
        if (entry.widget) {
            entry.widget->setGeometry(rect());
        }
    }
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    const bool isBack = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back
                        || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    // Only a page on top answers here; with an overlay on top, or Escape turned off for the route,
    // the key goes on to the base class.
    if (isBack && !m_entries.empty() && !m_entries.back().isOverlay && m_entries.back().popOnEscape && canPop()) {
        event->accept();
        // The answer is not needed: a QCoro task starts at once and carries on when its Task
        // object is dropped, so a guard can still be awaited.
        QCoro::Task<bool> ignored = maybePop();
        Q_UNUSED(ignored)
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent* event)
{
    // The mouse's back button follows the same conditions as the keys, including the route's
    // popOnEscape setting.
    if (event->button() == Qt::BackButton && !m_entries.empty() && !m_entries.back().isOverlay
        && m_entries.back().popOnEscape && canPop()) {
        event->accept();
        QCoro::Task<bool> ignored = maybePop();
        Q_UNUSED(ignored)
        return;
    }
    QWidget::mousePressEvent(event);
}
