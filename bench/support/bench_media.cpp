/*
 * Makes the benchmarks' long film with ffmpeg and reads files through to fill the page cache. The
 * film is found again by its file name alone, so the finished name must only ever hold a complete
 * film; encoding therefore goes to other names first.
 */
#include "bench_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace bench_media {

bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(u"ffmpeg"_s, QStringList{u"-nostdin"_s, u"-v"_s, u"error"_s, u"-y"_s} + arguments);
    // No time limit, as encoding may be long; a program that could not start also ends up here.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

const QString& film1080p10min()
{
    // Runs once per process, so a failure's empty path is also kept until the next run.
    static const QString path = [] {
        const QString folder = QDir::temp().filePath(u"gridwright_bench"_s);
        QDir().mkpath(folder);
        const QString film = folder + u"/film_1080p_10min.mp4"_s;
        if (QFileInfo::exists(film)) {
            return film;
        }
        // One minute is encoded, then looped ten times by stream copy.
        const QString minute = folder + u"/film_1080p_1min.mp4"_s;
        // Renamed only after both steps succeed, so an interrupted run leaves no half film under
        // the final name. The second step plays the minute once and repeats it nine times: 10 x 60
        // s.
        const QString partial = folder + u"/film_1080p_10min.partial.mp4"_s;
        const bool made =
            runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=s=1920x1080:r=30:d=60"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"sine=frequency=440:sample_rate=44100:duration=60"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                       u"ultrafast"_s, u"-b:v"_s, u"8M"_s, u"-maxrate"_s, u"8M"_s, u"-bufsize"_s, u"16M"_s, u"-g"_s,
                       u"60"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s, minute})
            && runFfmpeg({u"-stream_loop"_s, u"9"_s, u"-i"_s, minute, u"-c"_s, u"copy"_s, partial});
        QFile::remove(minute);
        if (!made || !QFile::rename(partial, film)) {
            return QString();
        }
        return film;
    }();
    return path;
}

void warmCache(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads 8 MiB at a time and drops the data, until the end or an error.
        while (!file.read(8 << 20).isEmpty()) {
        }
    }
}

} // namespace bench_media
