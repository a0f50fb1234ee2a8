#pragma once

#include <host/audio_input.h>
#include <host/media/take_writer.h>

#include <engine/method_outcome.h>

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace host {

// The recorder's session and take state, touched only on the recorder's queue thread
// ("com.gridwright.film.record"): whether a session runs and which one, the microphone, and the
// current take's writer. Frames and microphone samples arrive here; so do the channel's take
// operations, in order, so they never race each other.
class TakeQueue {
public:
    // Counters shared with the main thread.
    struct Counters {
        std::atomic<int> framesInFlight{0};  // posted to the queue, not yet handled
        std::atomic<int64_t> framesCaptured{0};
        std::atomic<int64_t> framesDropped{0}; // the queue was full
        std::atomic<int64_t> framesEncoded{0};
    };

    // A take to complete elsewhere (TakeFinisher), or the answer when there is nothing to complete.
    struct Stop {
        std::optional<engine::MethodOutcome> answer;
        std::unique_ptr<TakeWriter> writer;
        QString finalPath;
        QString answeredPath;
    };

    TakeQueue(std::function<std::unique_ptr<AudioInput>()> makeAudioInput, Counters& counters);
    ~TakeQueue();

    bool isSessionActive() const { return m_sessionActive; }
    bool isRecording() const { return m_writer != nullptr; }

    // Marks the session as running under generation and starts the microphone when asked.
    void openSession(int generation, bool micEnabled);
    // Ends the session, abandoning its take; answers whether a session was active.
    bool closeSession();
    // The capture of generation stopped by itself. Answers nothing when that isn't the running
    // session (a late report), else whether a take was open (it is abandoned).
    std::optional<bool> captureEnded(int generation);

    // finalPath is checked by the caller; answeredPath is the path as the application gave it.
    engine::MethodOutcome startTake(const QString& finalPath, const QString& answeredPath);
    Stop stopTake();

    void consumeVideo(const QImage& frame, int64_t takenNs);
    // The picture at the moment a take stops: written only into a take that has begun.
    void consumeClosingFrame(const QImage& frame, int64_t takenNs);
    void consumeAudio(const float* samples, int count, int64_t firstSampleNs);

private:
    void abandonTake();
    void stopMicrophone();

    std::function<std::unique_ptr<AudioInput>()> m_makeAudioInput;
    Counters& m_counters;
    bool m_sessionActive = false;
    int m_generation = 0;
    std::unique_ptr<AudioInput> m_microphone;
    std::unique_ptr<TakeWriter> m_writer;
    QString m_takePath;
    QString m_answeredPath;
};

} // namespace host
