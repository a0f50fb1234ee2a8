#pragma once

#include <host/worker_thread.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace engine {
struct MethodCall;
class MethodResult;
} // namespace engine

namespace host {

// Serves "trim": cuts [startMs, endMs) out of a video file into a new MP4 file
// "clip_<UUID>.mp4" in the output folder, without re-encoding (see ClipRemuxer).
//
// The cut runs on the thread "gridwright.film.trim", one cut at a time; the answer is given on the
// main thread. The clip is created owner-only before anything is written to it and belongs to the
// caller; a cut that fails removes its unfinished clip, whose name the caller never learns.
class FilmTrimmer : public QObject {
    Q_OBJECT
public:
    explicit FilmTrimmer(QString outputFolder, QObject* parent = nullptr);
    // Stops the running cut at its next read and answers the calls still waiting with an error.
    ~FilmTrimmer() override;

    void handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

private:
    // Creates a new, empty, owner-only clip file; answers its path, or nothing when it can't.
    QString createClipFile() const;

    QString m_outputFolder;
    std::atomic<bool> m_cancelled{false};
    // Declared last: joined before the flag above goes away.
    WorkerThread m_worker{QStringLiteral("gridwright.film.trim")};
};

} // namespace host
