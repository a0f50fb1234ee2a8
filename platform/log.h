#pragma once

#include <QString>

#include <functional>

namespace platform {

// Writes one line of the application's own log to standard output, verbatim, and flushes it.
// Safe to call from any thread.
void logLine(const QString& line);

// Tests may watch the log: the sink sees every line (they are still written to standard output).
// An empty function removes the sink.
void setLogSink(std::function<void(const QString& line)> sink);

} // namespace platform
