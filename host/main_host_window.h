#pragma once

#include <engine/method_call.h>
#include <host/host_media.h>

#include <QMainWindow>
#include <QString>

#include <memory>
#include <vector>

class QAction;

namespace engine {
class EngineMessenger;
class MethodResult;
class MessengerTableServer;
class MethodChannel;
} // namespace engine

struct GwMessengerTable;

namespace host {

class FilmTakeRecorder;
class HostMediaLoader;

// The main window of the host. Its start-up sequence (awakeFromNib) starts the engine, installs the
// application's content without moving or resizing the window, and opens the host's two method
// channels. The channels and their handlers live as long as the window.
class MainHostWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 800;

    explicit MainHostWindow(QWidget* parent = nullptr);
    ~MainHostWindow() override;

    // Runs once. Loads the application library at libraryPath into the content area; on failure
    // answers false with a one-line reason naming the file. The host's media work is a plug-in
    // beside that library (HostMediaLibrary), loaded off the GUI thread (HostMediaLoader) when the
    // first call arrives on either of the host's channels; calls that arrive meanwhile wait for it
    // and are handled in the order they came.
    bool awakeFromNib(const QString& libraryPath, QString* error);

    engine::EngineMessenger* engineMessenger() const { return m_engine; }
    QWidget* contentArea() const { return m_content; }
    engine::MethodChannel* filmRecordChannel() const { return m_recordChannel.get(); }
    engine::MethodChannel* filmTrimChannel() const { return m_trimChannel.get(); }
    // The C table through which the application library reaches the engine's messenger.
    const GwMessengerTable* appMessengerTable() const;
    // The take recorder, once a call on "gridwright/film_record" or "gridwright/film_trim" has
    // loaded the host's media plug-in; null before.
    FilmTakeRecorder* takeRecorder() const;
    // Control+Q, anywhere in the program: closes the window, which quits.
    QAction* quitAction() const { return m_quit; }

    // Shows the window in front of the others (a later start of the program asked for it).
    void bringToFront();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class FilmChannel { record, trim };
    struct WaitingCall {
        FilmChannel channel;
        engine::MethodCall call;
        std::unique_ptr<engine::MethodResult> result;
    };

    void openChannels();
    // Keeps the whole window, its frame included, within the screen's free area.
    void fitIntoScreen();
    // Hands the call to the plug-in's handlers; before they exist, keeps it and starts the load.
    void handle(FilmChannel channel, const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    // Makes the handlers from a loaded plug-in and serves the waiting calls; when the plug-in could
    // not be loaded, answers them with an error ("unavailable") and the next call tries again.
    void onMediaLoaded(HostMediaEntry entry, const QString& error);

    engine::EngineMessenger* m_engine = nullptr;
    QWidget* m_content = nullptr;
    std::unique_ptr<engine::MessengerTableServer> m_tableServer;
    std::unique_ptr<engine::MethodChannel> m_recordChannel;
    std::unique_ptr<engine::MethodChannel> m_trimChannel;
    QString m_mediaPluginPath;
    std::unique_ptr<HostMedia> m_media;
    HostMediaLoader* m_mediaLoader = nullptr;
    std::vector<WaitingCall> m_waiting;
    QAction* m_quit = nullptr;
    bool m_awake = false;
    // The frame's width is known once the window is first on screen; then it is fitted once.
    bool m_fitted = false;
};

} // namespace host
