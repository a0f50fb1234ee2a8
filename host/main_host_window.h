#pragma once

#include <QMainWindow>

class QAction;
#include <QString>

#include <memory>

namespace engine {
class EngineMessenger;
class MethodResult;
class MessengerTableServer;
class MethodChannel;
} // namespace engine

struct GwMessengerTable;

namespace host {

class FilmTakeRecorder;
class HostMedia;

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
    // beside that library (HostMediaLibrary), loaded when the first call arrives on either of the
    // host's channels.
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

private:
    void openChannels();
    // The plug-in's handlers, loaded on the first call; null (the call answered with an error) when
    // the plug-in cannot be loaded.
    HostMedia* media(engine::MethodResult& result);

    engine::EngineMessenger* m_engine = nullptr;
    QWidget* m_content = nullptr;
    std::unique_ptr<engine::MessengerTableServer> m_tableServer;
    std::unique_ptr<engine::MethodChannel> m_recordChannel;
    std::unique_ptr<engine::MethodChannel> m_trimChannel;
    QString m_mediaPluginPath;
    std::unique_ptr<HostMedia> m_media;
    QAction* m_quit = nullptr;
    bool m_awake = false;
};

} // namespace host
