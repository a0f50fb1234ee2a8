#include <engine/engine_messenger.h>
#include <engine/messenger_table.h>
#include <engine/method_channel.h>
#include <host/app_delegate.h>
#include <host/host_media_library.h>
#include <host/host_media_loader.h>
#include <host/main_host_window.h>
#include <host/single_instance.h>

#include <tests/host/support/channel_call.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QString builtLibrary()
{
    return testing_support::binDir() + u"/libApp.so"_s;
}

QString builtProgram()
{
    return testing_support::binDir() + u"/Gridwright"_s;
}

// The program headless, with its data folder under `dataHome` (never the user's own) and the
// runtime folder this test process uses, where the running copy's socket lives.
QProcessEnvironment programEnvironment(const QString& dataHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_DATA_HOME"_s, dataHome);
    environment.insert(u"XDG_CONFIG_HOME"_s, dataHome + u"/config"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    return environment;
}

// Runs the event loop (so that this process can answer) until the program ends.
bool finishes(QProcess& process, int timeoutMs = 20000)
{
    return testing_support::waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

// The media work (FFmpeg, Qt Multimedia) is loaded when the first call arrives on a film channel,
// not when the window starts, and then serves both channels.
TEST(MainHostWindow, LoadsTheMediaPlugInWithTheFirstFilmCall)
{
    host::MainHostWindow window;
    QString error;
    ASSERT_TRUE(window.awakeFromNib(builtLibrary(), &error)) << error.toStdString();
    EXPECT_EQ(window.takeRecorder(), nullptr);
    engine::TableMessenger appMessenger(window.appMessengerTable());
    engine::MethodChannel trim(appMessenger, u"gridwright/film_trim"_s);
    const auto unknown = host_testing::callAndWait(trim, u"transcode"_s);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->outcome.isNotImplemented());
    EXPECT_NE(window.takeRecorder(), nullptr);

    engine::MethodChannel record(appMessenger, u"gridwright/film_record"_s);
    const host::FilmTakeRecorder* recorder = window.takeRecorder();
    const auto other = host_testing::callAndWait(record, u"rewind"_s);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->outcome.isNotImplemented());
    EXPECT_EQ(window.takeRecorder(), recorder);
}

// Without the plug-in beside the application library, a film call gets an error naming the missing
// file, and the next call tries again instead of taking the window down.
TEST(MainHostWindow, AnswersFilmCallsWithAnErrorWhenTheMediaPlugInIsMissing)
{
    QTemporaryDir dir;
    const QString library = dir.filePath(u"libApp.so"_s);
    ASSERT_TRUE(QFile::copy(builtLibrary(), library));
    host::MainHostWindow window;
    QString error;
    ASSERT_TRUE(window.awakeFromNib(library, &error)) << error.toStdString();
    engine::TableMessenger appMessenger(window.appMessengerTable());
    engine::MethodChannel trim(appMessenger, u"gridwright/film_trim"_s);
    const QString plugIn = dir.filePath(QLatin1String(host::HostMediaLibrary::kFileName));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto answer = host_testing::callAndWait(trim, u"probeFps"_s, QVariantMap{{u"sourcePath"_s, u"/x.mp4"_s}});
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->outcome.isError());
        EXPECT_EQ(answer->outcome.code, u"unavailable"_s);
        EXPECT_TRUE(answer->outcome.message.contains(plugIn)) << answer->outcome.message.toStdString();
    }
    EXPECT_EQ(window.takeRecorder(), nullptr);

    QFile::copy(testing_support::binDir() + u"/"_s + QLatin1String(host::HostMediaLibrary::kFileName), plugIn);
    const auto unknown = host_testing::callAndWait(trim, u"transcode"_s);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->outcome.isNotImplemented());
}

// The plug-in loads off the GUI thread: calls that arrive before it is loaded wait for it and are
// all answered, in the order they came, whichever channel they came on.
TEST(MainHostWindow, CallsMadeWhileThePlugInLoadsAreAllAnsweredInOrder)
{
    host::MainHostWindow window;
    QString error;
    ASSERT_TRUE(window.awakeFromNib(builtLibrary(), &error)) << error.toStdString();
    engine::MethodChannel record(window.engineMessenger()->appSide(), u"gridwright/film_record"_s);
    engine::MethodChannel trim(window.engineMessenger()->appSide(), u"gridwright/film_trim"_s);
    QStringList answered;
    record.invokeMethod(u"isAvailable"_s, {}, [&](const engine::MethodOutcome& outcome) {
        answered.append(outcome.isSuccess() && outcome.value == QVariant(true) ? u"available"_s : u"?"_s);
    });
    trim.invokeMethod(u"transcode"_s, {}, [&](const engine::MethodOutcome& outcome) {
        answered.append(outcome.isNotImplemented() ? u"trim: not implemented"_s : u"?"_s);
    });
    record.invokeMethod(u"rewind"_s, {}, [&](const engine::MethodOutcome& outcome) {
        answered.append(outcome.isNotImplemented() ? u"record: not implemented"_s : u"?"_s);
    });
    EXPECT_TRUE(testing_support::waitUntil([&] { return answered.size() == 3; }));
    EXPECT_EQ(answered, (QStringList{u"available"_s, u"trim: not implemented"_s, u"record: not implemented"_s}));
    EXPECT_NE(window.takeRecorder(), nullptr);
}

// The loader returns at once and reports from the event loop: the entry point of the plug-in, or
// the reason naming a missing file.
TEST(HostMediaLoader, ReportsTheEntryPointOrTheReasonFromTheEventLoop)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QLatin1String(host::HostMediaLibrary::kFileName));
    const QString built = testing_support::binDir() + u"/"_s + QLatin1String(host::HostMediaLibrary::kFileName);
    for (const QString& path : {built, missing}) {
        host::HostMediaLoader loader(path);
        std::optional<std::pair<host::HostMediaEntry, QString>> finished;
        QObject::connect(&loader, &host::HostMediaLoader::finished, &loader,
                         [&](host::HostMediaEntry entry, const QString& reason) { finished.emplace(entry, reason); });
        loader.start();
        EXPECT_TRUE(loader.isLoading());
        EXPECT_FALSE(finished.has_value());
        ASSERT_TRUE(testing_support::waitUntil([&] { return finished.has_value(); }));
        EXPECT_FALSE(loader.isLoading());
        if (path == built) {
            EXPECT_NE(finished->first, nullptr);
            EXPECT_TRUE(finished->second.isEmpty());
        } else {
            EXPECT_EQ(finished->first, nullptr);
            EXPECT_TRUE(finished->second.contains(missing)) << finished->second.toStdString();
        }
    }
}

TEST(MainHostWindow, KeepsItsFrameWhenTheApplicationContentIsInstalled)
{
    host::MainHostWindow window;
    // A frame the screen holds whole, so that fitting the first window into the screen leaves it be.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(available.x() + 20, available.y() + 20, std::min(1280, available.width() - 40),
                       std::min(800, available.height() - 40));
    const QRect before = window.geometry();
    QString error;
    ASSERT_TRUE(window.awakeFromNib(builtLibrary(), &error)) << error.toStdString();
    window.show();
    testing_support::runUntilIdle();
    EXPECT_EQ(window.geometry(), before);
    // The application's root view is in the content area.
    EXPECT_NE(window.findChild<QWidget*>(u"GridwrightApp"_s), nullptr);
}

TEST(MainHostWindow, BothChannelsAreServedAndAnswerNotImplementedForUnknownMethods)
{
    host::MainHostWindow window;
    QString error;
    ASSERT_TRUE(window.awakeFromNib(builtLibrary(), &error)) << error.toStdString();
    const auto call = [&](const QString& channelName, const QString& method) {
        engine::MethodChannel appChannel(window.engineMessenger()->appSide(), channelName);
        std::optional<engine::MethodOutcome> outcome;
        appChannel.invokeMethod(method, {}, [&](const engine::MethodOutcome& o) { outcome = o; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return outcome.has_value(); })) << channelName.toStdString();
        return outcome.value_or(engine::MethodOutcome::error(u"none"_s, {}));
    };
    const engine::MethodOutcome available = call(u"gridwright/film_record"_s, u"isAvailable"_s);
    EXPECT_TRUE(available.isSuccess());
    EXPECT_EQ(available.value, QVariant(true));
    // "isAvailable" is a recording method: the trim channel doesn't know it.
    EXPECT_TRUE(call(u"gridwright/film_trim"_s, u"isAvailable"_s).isNotImplemented());
    for (const QString& name : {u"gridwright/film_record"_s, u"gridwright/film_trim"_s}) {
        EXPECT_TRUE(call(name, u"noSuchMethod"_s).isNotImplemented()) << name.toStdString();
    }
}

TEST(MainHostWindow, MissingLibraryGivesAOneLineErrorNamingTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"libApp.so"_s);
    host::MainHostWindow window;
    QString error;
    EXPECT_FALSE(window.awakeFromNib(missing, &error));
    EXPECT_TRUE(error.contains(missing));
    EXPECT_FALSE(error.contains(u'\n'));
}

TEST(MainHostWindow, LibraryWithoutTheEntryPointIsRefused)
{
    QTemporaryDir dir;
    const QString impostor = dir.filePath(u"libApp.so"_s);
    // Any shared library without the entry point will do; the C library is always there.
    ASSERT_TRUE(QFile::copy(u"/lib/x86_64-linux-gnu/libm.so.6"_s, impostor));
    host::MainHostWindow window;
    QString error;
    EXPECT_FALSE(window.awakeFromNib(impostor, &error));
    EXPECT_TRUE(error.contains(u"gridwright_app_main"_s)) << error.toStdString();
}

TEST(AppDelegate, ClosingTheLastWindowQuitsWithStatusZero)
{
    EXPECT_TRUE(host::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    host::AppDelegate::configure(*qApp);
    auto* window = new host::MainHostWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QString error;
    ASSERT_TRUE(window->awakeFromNib(builtLibrary(), &error));
    window->show();
    QTimer::singleShot(50, window, &QWidget::close);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
}

// A window that notes whether the application had a window icon when it first painted.
class IconNotingWindow : public QWidget {
public:
    std::optional<bool> iconAtFirstPaint;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        if (!iconAtFirstPaint) {
            iconAtFirstPaint = !QApplication::windowIcon().isNull();
        }
    }
};

TEST(AppDelegate, TheWindowIconIsSetAfterTheFirstPicture)
{
    QApplication::setWindowIcon(QIcon());
    IconNotingWindow window;
    window.resize(320, 200);
    host::AppDelegate::setWindowIconAfterFirstPicture(window);
    window.show();
    ASSERT_TRUE(testing_support::waitUntil([] { return !QApplication::windowIcon().isNull(); }));
    ASSERT_TRUE(window.iconAtFirstPaint.has_value());
    EXPECT_FALSE(*window.iconAtFirstPaint);
    EXPECT_FALSE(QApplication::windowIcon().pixmap(64, 64).isNull());
    EXPECT_FALSE(window.windowIcon().isNull());
    QApplication::setWindowIcon(QIcon());
}

TEST(GridwrightProgram, ExitsNonZeroWithAClearErrorWhenTheLibraryIsMissing)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(u"Gridwright"_s);
    ASSERT_TRUE(QFile::copy(testing_support::binDir() + u"/Gridwright"_s, program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QProcess process;
    QTemporaryDir dataHome;
    process.setProcessEnvironment(programEnvironment(dataHome.path()));
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_NE(process.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    EXPECT_TRUE(errors.contains(dir.filePath(u"libApp.so"_s))) << errors.toStdString();
}

// Deployment settings that cannot be served stop the program with one line naming the settings
// file and the field; nothing falls back to the embedded backend (no store is made).
TEST(GridwrightProgram, ExitsNonZeroNamingTheFieldWhenTheSettingsNameNoUsableBackend)
{
    const struct {
        const char* name;
        QByteArray settings;
        QString field;
    } cases[] = {
        {"plain http", R"({"backend": "http://teams.example.org"})", u"\"backend\""_s},
        {"missing certificate", R"({"backend": "https://teams.example.org", "backendCertificate": "team.pem"})",
         u"\"backendCertificate\""_s},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        QTemporaryDir dataHome;
        const QString settingsPath = dataHome.filePath(u"config/Gridwright/deployment.json"_s);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(item.settings);
        file.close();

        QProcess process;
        process.setProcessEnvironment(programEnvironment(dataHome.path()));
        process.start(builtProgram(), {});
        ASSERT_TRUE(finishes(process));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(process.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
        const QStringList reported = lines.filter(u"Cannot start: "_s);
        ASSERT_EQ(reported.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(reported.first().startsWith(u"Cannot start: "_s + settingsPath + u": "_s + item.field))
            << reported.first().toStdString();
        EXPECT_FALSE(QFile::exists(dataHome.filePath(u"Gridwright/auth.db"_s)));
        EXPECT_FALSE(QFile::exists(dataHome.filePath(u"Gridwright/documents.db"_s)));
    }
}

TEST(MainHostWindow, ControlQClosesTheWindowFromAnywhereInIt)
{
    qApp->setQuitOnLastWindowClosed(false);
    host::MainHostWindow window;
    QString error;
    ASSERT_TRUE(window.awakeFromNib(builtLibrary(), &error)) << error.toStdString();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    testing_support::runUntilIdle();
    // The keys go to whatever has the focus inside the application's screens (the e-mail field of
    // the sign-in screen of a new user).
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_TRUE(window.isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    qApp->setQuitOnLastWindowClosed(true);
}

TEST(SingleInstance, ASecondStartShowsTheRunningWindowAndEndsWithStatusZero)
{
    QTemporaryDir dataHome;
    host::SingleInstance first(dataHome.filePath(u"Gridwright"_s));
    ASSERT_EQ(first.claim(), host::SingleInstance::Role::primary) << first.failureReason().toStdString();
    host::MainHostWindow window;
    QObject::connect(&first, &host::SingleInstance::activationRequested, &window, &host::MainHostWindow::bringToFront);
    ASSERT_FALSE(window.isVisible());

    QProcess second;
    second.setProcessEnvironment(programEnvironment(dataHome.path()));
    second.start(builtProgram(), {});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(window.isVisible());
    // It never opened the data folder: no stores were made there.
    EXPECT_FALSE(QFile::exists(dataHome.filePath(u"Gridwright/auth.db"_s)));
}

// Only this user can reach the running copy: its socket is private, or it lies in a folder that
// nobody else may enter.
TEST(SingleInstance, NobodyElseCanReachTheRunningCopy)
{
    QTemporaryDir dataHome;
    host::SingleInstance instance(dataHome.filePath(u"Gridwright"_s));
    ASSERT_EQ(instance.claim(), host::SingleInstance::Role::primary);
    const QFileInfo socket(host::SingleInstance::serverNameFor(dataHome.filePath(u"Gridwright"_s)));
    ASSERT_TRUE(socket.exists());
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_TRUE((socket.permissions() & kOthers) == 0 ||
                host::SingleInstance::isPrivateFolder(socket.absolutePath()));

    QTemporaryDir open;
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    EXPECT_FALSE(host::SingleInstance::isPrivateFolder(open.path()));
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(host::SingleInstance::isPrivateFolder(open.path()));
    EXPECT_FALSE(host::SingleInstance::isPrivateFolder(open.filePath(u"missing"_s)));
}

TEST(SingleInstance, TwoStartsOfTheProgramLeaveOneRunning)
{
    QTemporaryDir dataHome;
    QProcess first;
    first.setProcessEnvironment(programEnvironment(dataHome.path()));
    first.start(builtProgram(), {});
    ASSERT_TRUE(first.waitForStarted());
    // Running once its stores exist.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return QFile::exists(dataHome.filePath(u"Gridwright/auth.db"_s)); }, 20000));

    QProcess second;
    second.setProcessEnvironment(programEnvironment(dataHome.path()));
    second.start(builtProgram(), {});
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The copy that ran ends; the folder is free again and the next start runs.
    first.terminate();
    ASSERT_TRUE(finishes(first));
    host::SingleInstance next(dataHome.filePath(u"Gridwright"_s));
    EXPECT_EQ(next.claim(), host::SingleInstance::Role::primary);
}

} // namespace

