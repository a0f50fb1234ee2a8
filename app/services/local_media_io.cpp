/*
 * Turns the desktop host's untyped answers into typed results and reads a file's facts from disk.
 * Picking and reopening both go through callHostMethodValue, and the type of each answer is
 * checked before its text is used. Picking lets failures through to the caller, while reopening
 * turns them into an empty answer.
 */
#include "local_media_io.h"

#include <app/services/host_channel_call.h>

#include <QFileInfo>
#include <QVariantMap>

#include <stdexcept>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<ImportedVideo>> pickImportedVideo(engine::MethodChannel channel)
{
    const QVariant answer = co_await callHostMethodValue(channel, u"pickVideoReference"_s);
    if (answer.isNull() || !answer.isValid()) {
        co_return std::nullopt;
    }
    if (answer.typeId() != QMetaType::QVariantMap) {
        throw std::runtime_error("pickVideoReference answered something other than a map");
    }
    const QVariantMap map = answer.toMap();
    const QVariant path = map.value(u"path"_s);
    // A map without a path counts as nothing chosen, like a null answer; only a value of the wrong
    // type throws.
    if (!path.isValid() || path.isNull()) {
        co_return std::nullopt;
    }
    const QVariant bookmark = map.value(u"bookmark"_s);
    // The bookmark may be missing or null, but a number in its place throws.
    if (path.typeId() != QMetaType::QString
        || (bookmark.isValid() && !bookmark.isNull() && bookmark.typeId() != QMetaType::QString)) {
        throw std::runtime_error("pickVideoReference answered a path or bookmark that is not text");
    }
    ImportedVideo video;
    video.path = path.toString();
    if (bookmark.typeId() == QMetaType::QString) {
        video.bookmark = bookmark.toString();
    }
    co_return video;
}

QCoro::Task<FileFacts> sourceFileStats(QString path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        co_return FileFacts{};
    }
    // A directory exists, so it keeps its real modification time but gets size 0, which callers
    // read as unreadable.
    co_return FileFacts{info.lastModified().toMSecsSinceEpoch(), info.isFile() ? info.size() : 0};
}

QCoro::Task<std::optional<QString>> accessBookmarkedSource(engine::MethodChannel channel, QString bookmark)
{
    try {
        // Built outside the co_await: this compiler rejects braced lists inside one.
        const QVariantMap arguments{{u"bookmark"_s, bookmark}};
        const QVariant answer = co_await callHostMethodValue(channel, u"accessSource"_s, arguments);
        if (answer.typeId() == QMetaType::QString && !answer.toString().isEmpty()) {
            co_return answer.toString();
        }
    } catch (const std::exception&) {
        // Reopening never fails: the caller reports the file as unavailable.
    }
    co_return std::nullopt;
}
