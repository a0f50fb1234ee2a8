#pragma once

#include <engine/method_outcome.h>

#include <QString>

#include <memory>

namespace host {

class TakeWriter;

// Completes a take off the queue and off the main thread: flushes and closes its writer, moves the
// partial file to its final name, and answers the result map {"path", "durationSec", "sizeBytes",
// "modifiedMs"}, or "stop_failed" after deleting what was written.
class TakeFinisher {
public:
    static engine::MethodOutcome finish(std::unique_ptr<TakeWriter> writer, const QString& finalPath,
                                        const QString& answeredPath);

    // The duration of a finished file, in seconds, as its container states it; 0 when it can't be read.
    static double fileDurationSeconds(const QString& path);
};

} // namespace host
