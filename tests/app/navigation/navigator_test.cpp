// The navigator: page and overlay routes, results returned to the pusher, named routes with the
// generator and the fallback, guards, keyboard back, focus, and the window's key.

#include <app/navigation/navigator.h>
#include <app/navigation/navigator_key.h>
#include <app/navigation/post_auth_navigation.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/expect_soft_assert.h>
#include <tests/support/test_support.h>

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Lists the routes from the bottom of the stack to the top by their widgets' object names. A route
// whose widget is null shows as <gone>, so the comparison fails readably instead of crashing.
QStringList stackNames(const Navigator* navigator)
{
    QStringList names;
    for (const Navigator::Route& route : navigator->routes()) {
        names << (route.widget != nullptr ? route.widget->objectName() : u"<gone>"_s);
    }
    return names;
}

// The task returned by push stands for the pusher waiting on an answer. It starts running at once,
// so the stack has already changed when push returns, and the result can be collected after the
// pop.
TEST(NavigatorTest, PoppedValueReachesThePusherAndTheScreenBeneathShowsAgain)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"home"_s));
    // The navigator deletes the page later, and the QPointer turns null when that happens.
    QPointer<QWidget> details = KitTestWindow::page(u"details"_s);
    QCoro::Task<QVariant> result = nav->push(details);

    EXPECT_EQ(stackNames(nav), (QStringList{u"home"_s, u"details"_s}));
    EXPECT_TRUE(details->isVisible());
    EXPECT_FALSE(nav->routes().first().widget->isVisible());

    EXPECT_TRUE(nav->pop(42));
    const std::optional<QVariant> value = runTask(std::move(result));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toInt(), 42);
    EXPECT_EQ(stackNames(nav), (QStringList{u"home"_s}));
    EXPECT_TRUE(nav->currentPage()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return details.isNull(); })) << "a popped page is released";
}

// The window is the context object of the connection. The callback may run only once the event
// loop turns, so the test waits for it before reading what it received.
TEST(NavigatorTest, CallbackReceivesTheResultThroughQCoroConnect)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"home"_s));
    QVariant received;
    bool called = false;
    QCoro::connect(nav->push(KitTestWindow::page(u"picker"_s)), w.window(), [&](const QVariant& value) {
        received = value;
        called = true;
    });
    nav->pop(u"chosen"_s);
    ASSERT_TRUE(waitUntil([&] { return called; }));
    EXPECT_EQ(received.toString(), u"chosen"_s);
}

// The second argument of pushReplacement answers the pusher of the route that is taken away, here
// login. The new route has its own task, which stays open until picker itself is popped.
TEST(NavigatorTest, ReplaceCompletesTheReplacedRouteWithItsResult)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"home"_s));
    QCoro::Task<QVariant> login = nav->push(KitTestWindow::page(u"login"_s));
    QCoro::Task<QVariant> picker = nav->pushReplacement(KitTestWindow::page(u"picker"_s), u"replaced"_s);

    EXPECT_EQ(stackNames(nav), (QStringList{u"home"_s, u"picker"_s}));
    EXPECT_EQ(runTask(std::move(login))->toString(), u"replaced"_s);
    nav->pop();
    const std::optional<QVariant> pickerResult = runTask(std::move(picker));
    ASSERT_TRUE(pickerResult.has_value());
    EXPECT_FALSE(pickerResult->isValid()) << "a pop without a value answers nothing";
}

TEST(NavigatorTest, PushAndRemoveUntilAndPopUntilFollowTheirPredicates)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"home"_s));
    QCoro::Task<QVariant> a = nav->push(KitTestWindow::page(u"a"_s), {u"/a"_s, {}});
    QCoro::Task<QVariant> b = nav->push(KitTestWindow::page(u"b"_s), {u"/b"_s, {}});
    // Routes are removed from the top until the predicate accepts one, and that one stays: b goes,
    // /a is kept, and c lands on it. The pusher of b gets an invalid QVariant, since nobody chose
    // a value.
    QCoro::Task<QVariant> c = nav->pushAndRemoveUntil(KitTestWindow::page(u"c"_s), Navigator::withName(u"/a"_s));
    EXPECT_EQ(stackNames(nav), (QStringList{u"home"_s, u"a"_s, u"c"_s}));
    EXPECT_FALSE(runTask(std::move(b))->isValid());

    QCoro::Task<QVariant> d = nav->push(KitTestWindow::page(u"d"_s));
    nav->popUntil(Navigator::withName(u"/a"_s));
    EXPECT_EQ(stackNames(nav), (QStringList{u"home"_s, u"a"_s}));

    // The removeAll predicate accepts no route, so even home goes and login becomes the bottom of
    // the stack.
    QCoro::Task<QVariant> login =
        nav->pushAndRemoveUntil(KitTestWindow::page(u"login"_s), Navigator::removeAll(), {u"/login"_s, {}});
    EXPECT_EQ(stackNames(nav), (QStringList{u"login"_s}));
    EXPECT_FALSE(nav->canPop());
    EXPECT_FALSE(nav->pop()) << "the last route stays";
    // Without a new page to put in place, the same predicate still stops at the last route,
    // because popping never empties the stack.
    nav->popUntil(Navigator::removeAll());
    EXPECT_EQ(nav->depth(), 1);
}

// A name is looked up in the fixed table first, then offered to the generator, whose nullptr means
// it does not know the name, and last given to the fallback. Table names match by case, so /LOGIN
// falls through to the fallback.
TEST(NavigatorTest, NamedRoutesUseTheTableThenTheGeneratorThenTheFallback)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRoutes({{u"/login"_s, [](const RouteSettings&) { return KitTestWindow::page(u"LoginScreen"_s); }}});
    nav->setRouteGenerator([](const RouteSettings& settings) -> QWidget* {
        // Takes exactly 32 letters or digits, then an optional slash and an optional query. The
        // token below has 32, so it matches even with /?a=b behind it, while its first 31
        // characters do not.
        static const QRegularExpression upload(u"^/upload/([A-Za-z0-9]{32})/?(\\?.*)?$"_s);
        const QRegularExpressionMatch match = upload.match(settings.name);
        if (!match.hasMatch()) {
            return nullptr;
        }
        return KitTestWindow::page(u"upload:"_s + match.captured(1));
    });
    nav->setUnknownRouteFactory([](const RouteSettings&) { return KitTestWindow::page(u"fallback"_s); });

    const QString token = u"abcdefghijABCDEFGHIJ0123456789xy"_s;
    const struct {
        QString name;
        QString page;
    } cases[] = {
        {u"/login"_s, u"LoginScreen"_s},
        {u"/upload/"_s + token + u"/?a=b"_s, u"upload:"_s + token},
        {u"/upload/"_s + token.left(31), u"fallback"_s},
        {u"/playbook/"_s, u"fallback"_s},
        {u"/LOGIN"_s, u"fallback"_s},
    };
    for (const auto& c : cases) {
        QWidget* page = nav->buildNamedPage({c.name, {}});
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), c.page) << c.name.toStdString();
        // buildNamedPage only makes the page and puts it on no stack, so the caller has to delete
        // it.
        delete page;
    }

    // No root page was set in this test, so the pushed page is the first route. Its settings keep
    // both the name and the argument.
    QCoro::Task<QVariant> pushed = nav->pushNamed(u"/login"_s, u"argument"_s);
    EXPECT_EQ(nav->currentSettings().name, u"/login"_s);
    EXPECT_EQ(nav->currentSettings().arguments.toString(), u"argument"_s);
    EXPECT_EQ(nav->currentPage()->objectName(), u"LoginScreen"_s);
}

// Plays the whole exchange by keyboard: Escape asks the guard, the guard opens a dialog, and the
// page leaves only if the dialog's answer is yes. The answer comes later through a task, so each
// step waits for the stack to reach the expected state before the next key is pressed.
TEST(NavigatorTest, EscapePopsThePageOnlyWhenItsGuardAgrees)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"home"_s));
    QWidget* editor = KitTestWindow::page(u"editor"_s);
    auto* field = new AppTextField(u"Title"_s, editor);
    field->setGeometry(10, 10, 300, 56);
    QCoro::Task<QVariant> pushed = nav->push(editor);
    field->setFocus();

    // The guard asks the user, as an unsaved-changes question does.
    int asked = 0;
    // The guard is registered on the text field, a child of the page, and still guards the whole
    // editor page. The lambda is no coroutine itself; it hands on the dialog's task.
    nav->setWillPopGuard(field, [&asked, editor]() -> QCoro::Task<bool> {
        ++asked;
        return AppDialog::ask(editor, u"Unsaved Changes"_s, u"Leave without saving?"_s, u"Discard"_s, true);
    });

    w.press(Qt::Key_Escape);
    // The dialog is an overlay route, so topWidget reports it, while currentPage goes on naming
    // the page below.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AppDialog*>(nav->topWidget()) != nullptr; }));
    EXPECT_EQ(asked, 1);
    w.press(Qt::Key_Escape); // answers the question with Cancel
    ASSERT_TRUE(waitUntil([&] { return nav->topWidget() == editor; }));
    // A page that stays looks the same as one whose pop is still on its way. Running until idle
    // lets a late pop happen before the check.
    testing_support::runUntilIdle();
    EXPECT_EQ(nav->currentPage(), editor) << "a declined guard keeps the page";

    w.press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AppDialog*>(nav->topWidget()) != nullptr; }));
    w.press(Qt::Key_Return); // Discard
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_EQ(nav->currentPage()->objectName(), u"home"_s);
    // Two questions for three presses of Escape: the one that closed the dialog did not reach the
    // page's guard.
    EXPECT_EQ(asked, 2);
}

// Escape and Alt+Left are both back keys. On the root they do nothing, and setPopOnEscape can
// switch Escape off for a single page.
TEST(NavigatorTest, BackKeysLeaveTheRootAndUnpoppablePagesAlone)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"home"_s));
    w.press(Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 1);

    QWidget* sticky = KitTestWindow::page(u"sticky"_s);
    QCoro::Task<QVariant> pushed = nav->push(sticky);
    nav->setPopOnEscape(sticky, false);
    w.press(Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 2);
    nav->setPopOnEscape(sticky, true);
    // With popping allowed again, this checks the other back key.
    w.press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(nav->depth(), 1);
}

TEST(NavigatorTest, FocusReturnsToWhereItWasWhenTheScreenIsUncovered)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    QWidget* home = KitTestWindow::page(u"home"_s);
    auto* first = new AppTextField(u"First"_s, home);
    auto* second = new AppTextField(u"Second"_s, home);
    first->setGeometry(0, 0, 200, 56);
    second->setGeometry(0, 80, 200, 56);
    nav->setRootPage(home);
    second->setFocus();
    // AppTextField passes focus on to the line edit inside it, so that is the widget to ask.
    ASSERT_TRUE(second->lineEdit()->hasFocus());

    QCoro::Task<QVariant> pushed = nav->push(KitTestWindow::page(u"other"_s));
    EXPECT_FALSE(second->lineEdit()->hasFocus());
    nav->pop();
    // Focus is back as soon as pop returns, in the second field and not just the first one on the
    // page.
    EXPECT_TRUE(second->lineEdit()->hasFocus());
}

// The root page can be swapped, as when a spinner gives way to the login screen, without
// disturbing the pages above it. This holds only while the bottom route is still the one
// setRootPage made.
TEST(NavigatorTest, RootPageFollowsUpdatesWhileItIsStillAtTheBottom)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"spinner"_s));
    QCoro::Task<QVariant> pushed = nav->push(KitTestWindow::page(u"forgot"_s));
    nav->setRootPage(KitTestWindow::page(u"LoginScreen"_s));
    EXPECT_EQ(stackNames(nav), (QStringList{u"LoginScreen"_s, u"forgot"_s}));
    EXPECT_FALSE(nav->routes().first().widget->isVisible()) << "the new root waits under the top page";

    QCoro::Task<QVariant> replaced = nav->pushReplacement(KitTestWindow::page(u"picker"_s));
    nav->popUntil(Navigator::removeAll());
    // popUntil has brought the stack down to the root, so this replacement takes the root route
    // itself away.
    QCoro::Task<QVariant> replacedRoot = nav->pushReplacement(KitTestWindow::page(u"ModePicker"_s));
    // The root route was replaced: a later root page is not shown.
    QPointer<QWidget> ignored = KitTestWindow::page(u"LoginAgain"_s);
    nav->setRootPage(ignored);
    EXPECT_EQ(stackNames(nav), (QStringList{u"ModePicker"_s}));
    // The navigator takes ownership of the page even when it does not show it, and deletes it.
    EXPECT_TRUE(waitUntil([&] { return ignored.isNull(); }));
}

// A coroutine waiting on a push must not hang when its window closes. The window is held by a
// unique_ptr so that it can be destroyed while the task is still open; the task then completes
// with an invalid QVariant.
TEST(NavigatorTest, PendingResultsCompleteEmptyWhenTheNavigatorGoesAway)
{
    auto w = std::make_unique<KitTestWindow>();
    w->navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    QCoro::Task<QVariant> pending = w->navigator()->push(KitTestWindow::page(u"details"_s));
    w.reset();
    const std::optional<QVariant> value = runTask(std::move(pending));
    ASSERT_TRUE(value.has_value());
    EXPECT_FALSE(value->isValid());
}

// Navigator::of finds the navigator from a widget inside it, or from a widget under a scope that a
// key was attached to. The banner is a child of the window but not of the navigator, so only the
// key can lead it there; the loose widget has no parent and finds nothing.
TEST(NavigatorTest, AKeyReachesTheNavigatorFromItsScopeOutsideTheNavigator)
{
    KitTestWindow w;
    auto key = std::make_unique<NavigatorKey>();
    w.navigator()->attachKey(key.get());
    EXPECT_EQ(key->currentState(), w.navigator());
    auto* banner = new QWidget(w.window()); // beside the navigator, not inside it
    QWidget loose;
    EXPECT_EQ(Navigator::of(banner), nullptr) << "outside any scope";
    // Tying the key to the navigator was not enough; the window becomes a scope only here.
    key->attachTo(w.window());
    EXPECT_EQ(Navigator::of(banner), w.navigator());
    EXPECT_EQ(Navigator::of(&loose), nullptr);
    // A widget the navigator holds finds it without the key; a key that goes leaves no trace.
    key.reset();
    // The banner and the navigator both still exist, so only the key's end breaks the link.
    EXPECT_EQ(Navigator::of(banner), nullptr);
    w.navigator()->setRootPage(KitTestWindow::page(u"home"_s));
    EXPECT_EQ(Navigator::of(w.navigator()->currentPage()), w.navigator());
}

TEST(PostAuthNavigationTest, ReplacesTheSignInScreenWithTheRegisteredStartScreen)
{
    KitTestWindow w;
    Navigator* nav = w.navigator();
    nav->setRootPage(KitTestWindow::page(u"LoginScreen"_s));
    QWidget* login = nav->currentPage();
    nav->setPostAuthPageFactory([] { return KitTestWindow::page(u"ModePickerScreen"_s); });
    // Any widget within the navigator will do as the starting point. The page comes from the
    // registered factory, so the caller need not know which screen follows.
    navigateAfterAuth(login);
    EXPECT_EQ(stackNames(nav), (QStringList{u"ModePickerScreen"_s}));

    // Nothing registered is a programmer error: it is reported, and nothing changes.
    nav->setPostAuthPageFactory({});
    // Must exist before the call, because it catches the report made during it.
    testing_support::ExpectSoftAssert expected("no start screen for signed-in users");
    navigateAfterAuth(nav->currentPage());
    EXPECT_EQ(expected.count(), 1);
    EXPECT_EQ(stackNames(nav), (QStringList{u"ModePickerScreen"_s})) << "nothing registered, nothing changes";
}

} // namespace
