#pragma once

#include <app/navigation/page_transition.h>
#include <app/navigation/route_settings.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class FrameClock;
class NavigatorKey;
class OverlayRoute;
class PageSlide;
class RouteCompletion;

// One stack of routes inside the window. A page route shows one screen (a QWidget) filling the
// navigator; an overlay route (dialog, bottom sheet, drawer, menu) lies over the current page,
// which stays visible beneath it. Only the top page and the overlays above it are shown.
//
// Every push answers a task that completes with the value the route is popped with (an invalid
// QVariant when it leaves without one, also when the navigator itself goes away); continue with
// co_await or with QCoro::connect. Results arrive on a later turn of the event loop.
//
// Named routes are built by the route table, then by the generator hook (which may inspect any
// name, e.g. patterns with tokens), then by the unknown-route factory.
//
// Escape, the Back key, Alt+Left and the mouse's back button pop the top page when it is not the
// only one, after asking its will-pop guard. Overlays handle Escape themselves.
//
// A page pushed with PageTransition::slide slides in from the right over the page beneath, and
// slides out again when it is popped (PageSlide). The stack changes at once; the slide only moves
// the page. It is interruptible: popping a page while it slides in turns it back from where it
// stands, and any other change of the stack (or a resize) first ends a running slide in its final
// state.
class Navigator : public QWidget {
    Q_OBJECT
public:
    // What a route predicate sees of a route.
    struct Route {
        RouteSettings settings;
        QWidget* widget = nullptr;
        bool isOverlay = false;
        PageTransition transition = PageTransition::standard;
    };
    using RoutePredicate = std::function<bool(const Route& route)>;
    using PageFactory = std::function<QWidget*(const RouteSettings& settings)>;
    // Answers whether the route may leave; it may ask the user first.
    using WillPopGuard = std::function<QCoro::Task<bool>()>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that holds the widget, else the navigator of the key whose scope holds it
    // (NavigatorKey); null when neither does.
    static Navigator* of(const QWidget* context);

    // Registers this navigator with a key, so that the widgets of the key's scope reach it.
    void attachKey(NavigatorKey* key);

    // The start screen of signed-in users that navigateAfterAuth() shows, made when it is shown;
    // the root view registers it.
    using PageMaker = std::function<QWidget*()>;
    void setPostAuthPageFactory(PageMaker factory) { m_postAuthPage = std::move(factory); }
    const PageMaker& postAuthPageFactory() const { return m_postAuthPage; }

    // --- named routes
    void setRoutes(const QHash<QString, PageFactory>& routes) { m_routes = routes; }
    void setRouteGenerator(PageFactory generator) { m_generator = std::move(generator); }
    void setUnknownRouteFactory(PageFactory factory) { m_unknownRoute = std::move(factory); }
    // Builds the page a name stands for; nullptr when nothing (not even the fallback) builds one.
    QWidget* buildNamedPage(const RouteSettings& settings) const;

    // --- page routes; the navigator takes ownership of every page it is given
    QCoro::Task<QVariant> push(QWidget* page, RouteSettings settings = {},
                               PageTransition transition = PageTransition::standard);
    QCoro::Task<QVariant> pushNamed(QString name, QVariant arguments = {},
                                    PageTransition transition = PageTransition::standard);
    // Replaces the top route; the replaced route completes with `result`.
    QCoro::Task<QVariant> pushReplacement(QWidget* page, QVariant result = {}, RouteSettings settings = {});
    QCoro::Task<QVariant> pushReplacementNamed(QString name, QVariant result = {}, QVariant arguments = {});
    // Pushes the page, then removes the routes beneath it until one satisfies the predicate.
    QCoro::Task<QVariant> pushAndRemoveUntil(QWidget* page, RoutePredicate predicate, RouteSettings settings = {});
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(QString name, RoutePredicate predicate, QVariant arguments = {});

    // The first page, or a new one for the root route when the root route is still at the bottom
    // of the stack (the routes above it stay); ignored (and deleted) when the root route is gone.
    void setRootPage(QWidget* page, RouteSettings settings = {QStringLiteral("/"), {}});

    // --- overlay routes (dialogs, sheets, drawers, menus)
    QCoro::Task<QVariant> showOverlay(OverlayRoute* overlay);

    // --- leaving
    bool canPop() const { return m_entries.size() > 1; }
    // Pops the top route unconditionally (the last route stays). Answers whether one was popped.
    bool pop(const QVariant& result = {});
    // Pops the top route after its will-pop guard agrees; false when it stays.
    QCoro::Task<bool> maybePop(QVariant result = {});
    // Pops routes until the top one satisfies the predicate (the last route always stays).
    void popUntil(const RoutePredicate& predicate);
    // Removes the route whose widget this is, wherever it stands, completing it with `result`.
    bool removeRoute(QWidget* routeWidget, const QVariant& result = {});

    // Installs the guard of the route that holds the widget (a screen may pass itself).
    void setWillPopGuard(QWidget* widgetInRoute, WillPopGuard guard);
    // Whether Escape and Back pop the route that holds the widget (default true).
    void setPopOnEscape(QWidget* widgetInRoute, bool enabled);

    // The beat of page slides; the navigator makes a real one when none was given.
    void setFrameClock(std::unique_ptr<FrameClock> clock);
    // The slide running now, or null.
    PageSlide* runningSlide() const { return m_slide; }

    static RoutePredicate withName(const QString& name);
    static RoutePredicate removeAll();

    // --- inspection
    int depth() const { return static_cast<int>(m_entries.size()); }
    QWidget* currentPage() const;
    QWidget* topWidget() const;
    RouteSettings currentSettings() const;
    QList<Route> routes() const;

signals:
    // The stack changed (a route came or went).
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Entry {
        RouteSettings settings;
        QPointer<QWidget> widget;
        bool isOverlay = false;
        bool isRoot = false;
        PageTransition transition = PageTransition::standard;
        std::shared_ptr<RouteCompletion> completion;
        WillPopGuard guard;
        bool popOnEscape = true;
        QPointer<QWidget> savedFocus;
    };

    std::shared_ptr<RouteCompletion> addEntry(QWidget* widget, RouteSettings settings, bool isOverlay,
                                              PageTransition transition = PageTransition::standard);
    FrameClock& frameClock();
    QWidget* pageBelowTop() const;
    void startSlide(QWidget* page, bool comingIn);
    void finishSlide();
    void onSlideEnded();
    void watchRouteWidget(QWidget* widget, const std::shared_ptr<RouteCompletion>& completion);
    static QCoro::Task<QVariant> nothingToShow();
    void removeAt(std::size_t index, const QVariant& result);
    int indexOfWidget(const QWidget* widgetInRoute) const;
    void rememberFocus();
    void activateTop();
    void updateVisibility();
    void retireWidget(QWidget* widget, bool isOverlay);
    static QCoro::Task<QVariant> awaitResult(std::shared_ptr<RouteCompletion> completion);
    Route routeOf(const Entry& entry) const;

    std::vector<Entry> m_entries;
    QHash<QString, PageFactory> m_routes;
    PageFactory m_generator;
    PageFactory m_unknownRoute;
    PageMaker m_postAuthPage;
    bool m_guardPending = false;
    QPointer<QWidget> m_lastTop;
    std::unique_ptr<FrameClock> m_frameClock;
    PageSlide* m_slide = nullptr;
    // The page an incoming slide passes over, kept shown until the slide ends.
    QPointer<QWidget> m_slideBeneath;
    // Routes removed while a slide passed over them: they go when it ends.
    QList<QPointer<QWidget>> m_retireAfterSlide;
};
