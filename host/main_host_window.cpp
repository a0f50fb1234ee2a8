#include "main_host_window.h"

#include <engine/app_interface.h>
#include <engine/app_loader.h>
#include <engine/engine_messenger.h>
#include <engine/messenger_table.h>
#include <engine/method_channel.h>
#include <host/film_take_recorder.h>
#include <host/film_trim_router.h>

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr char16_t kFilmRecordChannel[] = u"gridwright/film_record";
constexpr char16_t kFilmTrimChannel[] = u"gridwright/film_trim";

} // namespace

MainHostWindow::MainHostWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"MainHostWindow"_s);
    setWindowTitle(u"Gridwright"_s);
    setMinimumSize(720, 520);
    // The initial frame: a 1280 x 800 window centred on the primary screen, or smaller screens filled.
    QRect frame(0, 0, kDefaultWidth, kDefaultHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame.setSize(frame.size().boundedTo(available.size()));
        frame.moveCenter(available.center());
    }
    setGeometry(frame);

    m_quit = new QAction(tr("Quit"), this);
    m_quit->setObjectName(u"quitAction"_s);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_quit, &QAction::triggered, this, &QWidget::close);
    addAction(m_quit);
}

void MainHostWindow::bringToFront()
{
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    show();
    raise();
    activateWindow();
}

MainHostWindow::~MainHostWindow()
{
    // The channel handlers go before the channels they answer on.
    delete m_recorder;
    delete m_trimRouter;
    // The application's widgets go first: they may still hold channels on the engine.
    delete takeCentralWidget();
}

bool MainHostWindow::awakeFromNib(const QString& libraryPath, QString* error)
{
    if (m_awake) {
        return true;
    }
    m_awake = true;

    // 1. The engine and its messenger.
    m_engine = new engine::EngineMessenger(this);
    m_tableServer = std::make_unique<engine::MessengerTableServer>(m_engine->appSide());

    // 2. The frame as it stands before the content goes in.
    const QRect frame = geometry();

    // 3. The content area, filled by the application.
    m_content = new QWidget(this);
    m_content->setObjectName(u"appContent"_s);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(m_content);

    GwAppHost hostInterface{};
    hostInterface.struct_size = sizeof(GwAppHost);
    hostInterface.messenger = m_tableServer->table();
    hostInterface.content_widget = m_content;

    const engine::AppLoader::Result loaded = engine::AppLoader::load(libraryPath, hostInterface);

    // 4. Installing the content must not move or resize the window.
    setGeometry(frame);
    update();

    // 6 and 7. The host's channels. Messages are delivered queued, so calls the application made
    // while it started reach these handlers.
    openChannels();

    if (!loaded.ok) {
        if (error != nullptr) {
            *error = loaded.error;
        }
        return false;
    }
    return true;
}

void MainHostWindow::openChannels()
{
    m_recorder = new FilmTakeRecorder(this, FilmTakeRecorder::defaultDependencies(), this);
    m_recordChannel = std::make_unique<engine::MethodChannel>(m_engine->hostSide(), QString::fromUtf16(kFilmRecordChannel));
    m_recorder->setChannel(m_recordChannel.get());
    m_recordChannel->setMethodCallHandler(
        [recorder = m_recorder](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            recorder->handle(call, std::move(result));
        });

    m_trimRouter = new FilmTrimRouter(this, FilmTrimRouter::defaultFolders(), this);
    m_trimChannel = std::make_unique<engine::MethodChannel>(m_engine->hostSide(), QString::fromUtf16(kFilmTrimChannel));
    m_trimChannel->setMethodCallHandler(
        [router = m_trimRouter](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            router->handle(call, std::move(result));
        });
}

const GwMessengerTable* MainHostWindow::appMessengerTable() const
{
    return m_tableServer ? m_tableServer->table() : nullptr;
}

} // namespace host
