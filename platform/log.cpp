/*
 * Writes log lines to standard output and hands each to an optional sink. One mutex guards both
 * the output and the sink, so lines from several threads do not mix.
 */
#include "log.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QString&)>& logSink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

} // namespace

void logLine(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(logMutex());
        std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        sink = logSink();
    }
    // Called on a copy, outside the lock: a sink may itself log or replace the sink without a
    // deadlock.
    if (sink) {
        sink(line);
    }
}

void setLogSink(std::function<void(const QString& line)> sink)
{
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

} // namespace platform
