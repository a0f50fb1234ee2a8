/*
 * Holds the engine, the application's content widget and the two film channels, and keeps their
 * lifetimes in order. awakeFromNib sets up the engine, the content area, the application library
 * and then the channels. Film calls go through handle, which passes them on once m_media exists;
 * until then they wait in m_waiting while the loader brings in the plug-in, and onMediaLoaded
 * delivers or refuses them. Separately, the first expose event fits the window into its screen,
 * once.
 */
#include "main_host_window.h"

#include <engine/app_interface.h>
#include <engine/app_loader.h>
#include <engine/engine_messenger.h>
#include <engine/messenger_table.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>
#include <host/host_media.h>
#include <host/host_media_library.h>
#include <host/host_media_loader.h>
#include <host/window_placement.h>

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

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
        // Only a side that is too long shrinks: with 1366 x 728 available, the frame becomes 1280
        // x 728.
        frame.setSize(frame.size().boundedTo(available.size()));
        frame.moveCenter(available.center());
    }
    setGeometry(frame);

    m_quit = new QAction(tr("Quit"), this);
    m_quit->setObjectName(u"quitAction"_s);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The shortcut also works while another window of the application has the focus.
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_quit, &QAction::triggered, this, &QWidget::close);
    addAction(m_quit);
}

void MainHostWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The native window exists by now, and it receives Expose, not this widget, hence the filter.
    // Being shown again before the first expose does not filter twice, since Qt keeps a single
    // entry for the same filter.
    if (!m_fitted && windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this);
    }
}

bool MainHostWindow::eventFilter(QObject* watched, QEvent* event)
{
    // On screen, the window manager has put its frame round the window: the frame's width is
    // known only now.
    if (!m_fitted && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // The flag is set and the filter removed before the fit, so an expose event caused by the
        // resize cannot start a second one.
        m_fitted = true;
        windowHandle()->removeEventFilter(this);
        fitIntoScreen();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainHostWindow::fitIntoScreen()
{
    const QScreen* screen = this->screen();
    // A maximized or full-screen window takes its size from that state, so it is left alone.
    if (screen == nullptr || isMaximized() || isFullScreen()) {
        return;
    }
    const QRect fitted = clientGeometryWithin(geometry(), windowHandle()->frameMargins(), screen->availableGeometry(),
                                              minimumSize());
    if (fitted != geometry()) {
        setGeometry(fitted);
    }
}

void MainHostWindow::bringToFront()
{
    if (isMinimized()) {
        // Clearing just the minimized bit keeps the others, so a window that was maximized comes
        // back maximized.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    show();
    raise();
    activateWindow();
}

// The order is spelled out because Qt would delete the content with the window's other children,
// after members such as m_tableServer are gone. On a window that never awoke, both steps do
// nothing.
MainHostWindow::~MainHostWindow()
{
    // The channel handlers go before the channels they answer on.
    m_media.reset();
    // The application's widgets go first: they may still hold channels on the engine.
    delete takeCentralWidget();
}

bool MainHostWindow::awakeFromNib(const QString& libraryPath, QString* error)
{
    if (m_awake) {
        return true;
    }
    m_awake = true;
    m_mediaPluginPath = HostMediaLibrary::pathBeside(libraryPath);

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

    // Value-initialised, so a field not set below reaches the library as zero or null.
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
    // The host's channels sit on the messenger's host side, opposite the app side that
    // m_tableServer offers to the application.
    m_recordChannel = std::make_unique<engine::MethodChannel>(m_engine->hostSide(), QString::fromUtf16(kFilmRecordChannel));
    m_recordChannel->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(FilmChannel::record, call, std::move(result));
        });

    m_trimChannel = std::make_unique<engine::MethodChannel>(m_engine->hostSide(), QString::fromUtf16(kFilmTrimChannel));
    m_trimChannel->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handle(FilmChannel::trim, call, std::move(result));
        });
}

void MainHostWindow::handle(FilmChannel channel, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result)
{
    if (m_media) {
        if (channel == FilmChannel::record) {
            m_media->handleFilmRecord(call, std::move(result));
        } else {
            m_media->handleFilmTrim(call, std::move(result));
        }
        return;
    }
    // The result is kept with its call, so the answer can be given after the load. start does
    // nothing while a load is running, so three early calls cause one load and are delivered in
    // the order they came.
    m_waiting.push_back(WaitingCall{channel, call, std::move(result)});
    if (m_mediaLoader == nullptr) {
        m_mediaLoader = new HostMediaLoader(m_mediaPluginPath, this);
        connect(m_mediaLoader, &HostMediaLoader::finished, this, &MainHostWindow::onMediaLoaded);
    }
    m_mediaLoader->start();
}

void MainHostWindow::onMediaLoaded(HostMediaEntry entry, const QString& error)
{
    // The entry point gets m_recordChannel as a bare pointer. It is set by now, because a load is
    // started only by a call on a channel opened in openChannels.
    if (entry != nullptr && !m_media) {
        m_media.reset(entry(this, m_recordChannel.get()));
    }
    if (!m_media) {
        // Logged once per load: the plug-in is tried again with the next call.
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    }
    // The calls are taken out first, so that one arriving during the loop cannot change the vector
    // being walked. After a failed load such a call can start another, since the loader clears its
    // thread before it emits finished.
    std::vector<WaitingCall> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (WaitingCall& call : waiting) {
        if (!m_media) {
            call.result->error(u"unavailable"_s, error);
        } else if (call.channel == FilmChannel::record) {
            m_media->handleFilmRecord(call.call, std::move(call.result));
        } else {
            m_media->handleFilmTrim(call.call, std::move(call.result));
        }
    }
}

FilmTakeRecorder* MainHostWindow::takeRecorder() const
{
    // Null until a film call has brought the plug-in in; asking here does not start a load.
    return m_media ? m_media->takeRecorder() : nullptr;
}

const GwMessengerTable* MainHostWindow::appMessengerTable() const
{
    // Null before awakeFromNib has made the table server.
    return m_tableServer ? m_tableServer->table() : nullptr;
}

} // namespace host
