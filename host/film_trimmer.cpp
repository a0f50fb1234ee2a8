/*
 * Checks a trim request and claims an empty clip file on the calling thread, then has the wanted
 * range copied into it on m_worker. The outcome travels back as a queued call to this object,
 * which answers with the clip's path or an error. Bad arguments and a clip that can't be created
 * are answered at once, without reaching the worker.
 */
#include "film_trimmer.h"

#include <host/channel_arguments.h>
#include <host/media/clip_remuxer.h>

#include <engine/method_call.h>
#include <engine/method_result.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace host {
namespace {

constexpr int kClipNameAttempts = 3;

} // namespace

FilmTrimmer::FilmTrimmer(QString outputFolder, QObject* parent)
    : QObject(parent), m_outputFolder(std::move(outputFolder))
{
}

FilmTrimmer::~FilmTrimmer()
{
    // Set before the members are destroyed, so the join of m_worker meets a cut already told to
    // stop.
    m_cancelled.store(true);
}

void FilmTrimmer::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    const QVariantMap arguments = call.argumentMap();
    const std::optional<QString> sourcePath = ChannelArguments::text(arguments, u"sourcePath"_s);
    const std::optional<qint64> startMs = ChannelArguments::integer(arguments, u"startMs"_s);
    const std::optional<qint64> endMs = ChannelArguments::integer(arguments, u"endMs"_s);
    // An empty range is refused too: 2000 to 2000 fails, 2000 to 2001 passes.
    if (!sourcePath || !startMs || !endMs || *startMs >= *endMs) {
        result->error(u"bad_args"_s, u"trim requires sourcePath/startMs/endMs"_s);
        return;
    }
    const QString clipPath = createClipFile();
    if (clipPath.isEmpty()) {
        result->error(u"export_init"_s, u"could not create export session"_s);
        return;
    }

    // A shared pointer keeps both lambdas copyable, which a captured unique_ptr would not.
    std::shared_ptr<engine::MethodResult> answer(std::move(result));
    m_worker.post([this, answer = std::move(answer), source = *sourcePath, start = *startMs, end = *endMs,
                   clipPath]() mutable {
        const MediaResult<MediaDone> cut = ClipRemuxer::remux(source, start, end, clipPath, &m_cancelled);
        if (!cut) {
            QFile::remove(clipPath);
        }
        QMetaObject::invokeMethod(
            this,
            [answer = std::move(answer), clipPath, error = cut.error(), ok = cut.ok()] {
                if (ok) {
                    answer->success(clipPath);
                } else {
                    answer->error(u"export_failed"_s, error.isEmpty() ? u"export failed"_s : error);
                }
            },
            Qt::QueuedConnection);
    });
}

QString FilmTrimmer::createClipFile() const
{
    for (int attempt = 0; attempt < kClipNameAttempts; ++attempt) {
        const QString name =
            u"clip_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".mp4"_s;
        const QString path = QDir(m_outputFolder).filePath(name);
        // O_EXCL makes the check and the creation one step, so a file already at this path is not
        // taken over.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another UUID; a missing folder or a lack of permission would
        // fail the same way again.
        if (errno != EEXIST) {
            return QString();
        }
    }
    return QString();
}

} // namespace host
