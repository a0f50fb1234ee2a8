#pragma once

#include <QString>
#include <QStringList>

// Media the benchmarks share, made with the ffmpeg program and kept in the system's temporary
// folder ("gridwright_bench") for later runs.
namespace bench_media {

// Runs ffmpeg with the arguments (after "-nostdin -v error -y"); false, with its error output on
// standard error, when it failed.
bool runFfmpeg(const QStringList& arguments);

// A 10-minute 1080p film (about 600 MB, H.264 at 8 Mb/s with a key frame every 2 s, AAC sound)
// made from ffmpeg's test source; empty when it could not be made.
const QString& film1080p10min();

// Reads the file once so that every contender starts from a warm page cache.
void warmCache(const QString& path);

} // namespace bench_media
