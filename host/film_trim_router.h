#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace engine {
struct MethodCall;
class MethodResult;
} // namespace engine

namespace host {

class FilmFilePicker;
class FilmProbe;
class FilmTrimmer;

// The handler of the channel "gridwright/film_trim": routes "trim", "probeFps",
// "pickVideoReference" and "accessSource" to their services and answers any other method with the
// channel's not-implemented answer. Calls arrive and are answered on the main thread.
class FilmTrimRouter : public QObject {
    Q_OBJECT
public:
    struct Folders {
        QString clips; // where trimmed clips are written (the temporary folder)
        QString keys;  // where the installation key of durable references is kept
    };

    FilmTrimRouter(QWidget* window, Folders folders, QObject* parent = nullptr);
    ~FilmTrimRouter() override;

    // The folders of a running host: the system's temporary folder and the application's data folder.
    static Folders defaultFolders();

    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

private:
    FilmTrimmer* m_trimmer;
    FilmProbe* m_probe;
    FilmFilePicker* m_picker;
};

} // namespace host
