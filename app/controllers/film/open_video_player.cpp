/*
 * Makes a player with the given factory and hands it to the caller only after the address has
 * opened on it; every other way out returns a null pointer.
 */
#include <app/controllers/film/open_video_player.h>

#include <platform/log.h>

using namespace Qt::StringLiterals;

QCoro::Task<std::unique_ptr<platform::VideoPlayer>> openVideoPlayer(platform::VideoPlayerFactory makePlayer,
                                                                    QUrl address, QString logTag)
{
    if (!makePlayer) {
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    std::unique_ptr<platform::VideoPlayer> player = makePlayer();
    if (!player) {
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    // The coroutine keeps ownership during the wait, so a failed open destroys the player on
    // return, after its error text has been read for the log.
    platform::VideoPlayer* opening = player.get();
    const bool opened = co_await opening->open(address);
    if (!opened) {
        platform::logLine(u"["_s + logTag + u"] opening a video failed: "_s + opening->errorText());
        co_return std::unique_ptr<platform::VideoPlayer>();
    }
    co_return player;
}
