#pragma once

#include <host/worker_thread.h>

#include <QObject>

#include <atomic>
#include <memory>

namespace engine {
struct MethodCall;
class MethodResult;
} // namespace engine

namespace host {

// Serves "probeFps": the frames per second of a video file's first video stream (see
// FrameRateProbe), 0.0 for a file without video. Reading the file runs on the thread
// "gridwright.film.probe", so a slow disk or a damaged file never holds up the window; the answer
// is given on the main thread.
class FilmProbe : public QObject {
    Q_OBJECT
public:
    explicit FilmProbe(QObject* parent = nullptr);
    ~FilmProbe() override;

    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

private:
    std::atomic<bool> m_cancelled{false};
    WorkerThread m_worker{QStringLiteral("gridwright.film.probe")};
};

} // namespace host
