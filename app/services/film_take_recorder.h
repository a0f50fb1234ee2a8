#pragma once

#include <platform/video/video_player.h>

#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace engine {
class BinaryMessenger;
struct MethodCall;
} // namespace engine

namespace platform {
class Clock;
}

// Whether this build records takes through the desktop host (the build option
// GRIDWRIGHT_TAKE_RECORDING, on); without it recording is never offered and no local take is
// looked up.
extern const bool kTakeRecordingSupported;

// What the host reports of a finished take.
struct RecordedTake {
    // Empty when the answer named none.
    QString path;
    double durationSec = 0.0;
    qint64 sizeBytes = 0;
    // Milliseconds since the epoch; the time of the answer when the host gave none.
    qint64 modifiedMs = 0;

    bool operator==(const RecordedTake&) const = default;
};

// The application's end of "gridwright/film_record", on which the desktop host records takes (the
// window and the microphone into an MP4 file at a path the application chooses), and the local
// side of take files: their names in "film_takes", the file test, and a player over a file.
//
// The client keeps no recording state: whether a session or a take runs is the host's to know.
// Instances are cheap and made freely; the handler of the host's calls is not theirs: the root
// view installs it once for the process (installHostCallHandler).
//
// Channel failures reach the callers of startSession, startTake and stopTake as HostChannelError
// (the host's code and message; "not-implemented" when nobody answers the channel).
class FilmTakeRecorder {
public:
    static constexpr char16_t kChannel[] = u"gridwright/film_record";
    static constexpr char16_t kTakesFolder[] = u"film_takes";
    static constexpr char16_t kCaptureEndedFallback[] = u"Recording stopped";

    // A player made for a local file, not opened yet: the caller opens `address`, plays and
    // releases it.
    struct FilePlayer {
        std::unique_ptr<platform::VideoPlayer> player;
        QUrl address;
    };

    struct Dependencies {
        // The host's messenger; none: recording is unavailable and every call fails as a channel
        // without a handler would.
        engine::BinaryMessenger* messenger = nullptr;
        platform::VideoPlayerFactory makePlayer;
        // The system clock when none.
        const platform::Clock* clock = nullptr;
        // The folder that holds "film_takes"; appDataDirectory() when none.
        std::function<QCoro::Task<QString>()> documentsDirectory;
    };

    // Called with the host's message when the capture ends on its own (the window went away).
    using CaptureEndedListener = std::function<void(const QString& message)>;

    explicit FilmTakeRecorder(Dependencies dependencies);
    explicit FilmTakeRecorder(platform::VideoPlayerFactory makePlayer);

    // The host's answer to "isAvailable"; false for a null answer, for any failure, and (without
    // asking) in a build without take recording. Never fails.
    QCoro::Task<bool> isAvailable() const;
    // "startSession" with {"micEnabled": true}, and with "stage" when `stage` names the widget
    // of the window that the session records (the host then records that widget alone, not the
    // controls around or over it); empty: the whole window.
    QCoro::Task<void> startSession(QString stage = {}) const;
    // "startTake" with {"path": path}.
    QCoro::Task<void> startTake(QString path) const;
    // "stopTake", read as a RecordedTake. An answer that is neither a map nor null fails with
    // std::runtime_error (not a channel error).
    QCoro::Task<RecordedTake> stopTake() const;
    // "discard" with {"path": path}, then the file is deleted when it is still there, a regular
    // file directly inside "film_takes" reached through no link (anything else is left alone).
    // Never fails.
    QCoro::Task<void> discard(QString path) const;
    // "stopSession"; its failures are dropped. Never fails.
    QCoro::Task<void> stopSession() const;

    // "<documents>/film_takes/<name>_<ms>.mp4", every run of characters other than letters,
    // digits, "_" and "-" in the name made one "_"; creates the folder when it is missing.
    QCoro::Task<QString> newTakePath(QString name) const;

    // A player over QUrl::fromLocalFile(path); no player without a factory.
    FilePlayer filePlayer(const QString& path) const;

    // True when a file (not a folder) is at path; false on any error of the test.
    static bool fileExists(const QString& path);

    // Reads a "stopTake" answer; `nowMs` stands in for a missing modification time.
    static RecordedTake readRecordedTake(const QVariant& answer, qint64 nowMs);
    // The file name part of newTakePath for a name.
    static QString cleanTakeName(const QString& name);

    // Installs the handler of the host's calls on `messenger`'s channel (once, by the root view).
    static void installHostCallHandler(engine::BinaryMessenger& messenger);
    // Handles one call from the host; every call is answered with null.
    static QVariant _onNative(const engine::MethodCall& call);
    // The one slot for the take recorder's capture-ended handler; empty when no recorder is shown.
    static CaptureEndedListener& captureEndedListener();

private:
    qint64 nowMs() const;

    Dependencies m_dependencies;
};
