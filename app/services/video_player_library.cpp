/*
 * Reaches the video plug-in by name at run time, for making players and for asking about a
 * microphone. Both ways load the library, resolve an exported entry point and call it through a
 * function pointer. A player that cannot be made is replaced by one that carries the error text,
 * so the factory's caller gets an object either way.
 */
#include "video_player_library.h"

#include <app/services/plugin_video_player.h>

#include <platform/log.h>
#include <platform/plugin_library.h>
#include <platform/video/video_playback.h>

#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {

// The plug-in's entry point, or null with the reason in `error`. QLibrary counts loads and keeps
// the library loaded once it is; the handle is never unloaded.
platform::VideoPlaybackEntry loadEntry(const QString& path, QString* error)
{
    QLibrary library(path);
    if (!library.load()) {
        *error = u"The video player cannot be loaded: %1"_s.arg(library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<platform::VideoPlaybackEntry>(library.resolve(platform::kVideoPlaybackEntryPoint));
    if (entry == nullptr) {
        *error = u"The video player cannot be loaded: %1 has no %2."_s.arg(library.fileName(),
                                                                           QLatin1String(platform::kVideoPlaybackEntryPoint));
    }
    return entry;
}

} // namespace

platform::VideoPlayerFactory VideoPlayerLibrary::factory(platform::ServerTrust trust)
{
    return factory(path(), std::move(trust));
}

platform::VideoPlayerFactory VideoPlayerLibrary::factory(QString path, platform::ServerTrust trust)
{
    // The closure owns its path and trust, so it may outlive the call that made it. Nothing is
    // loaded until it runs, and each run looks the entry point up again.
    return [path = std::move(path), trust = std::move(trust)]() -> std::unique_ptr<platform::VideoPlayer> {
        QString error;
        const platform::VideoPlaybackEntry entry = loadEntry(path, &error);
        platform::VideoPlayback* playback = entry != nullptr ? entry() : nullptr;
        if (playback == nullptr) {
            // loadEntry() has filled in the error when the entry is missing; it is still empty
            // only when the entry ran and returned null.
            if (error.isEmpty()) {
                error = u"The video player cannot be loaded: %1 made no player."_s.arg(path);
            }
            platform::logLine(u"[VideoPlayerLibrary] "_s + error);
            return std::make_unique<PluginVideoPlayer>(error);
        }
        // Set before the player is handed out, so the caller cannot open an address ahead of it.
        playback->setServerTrust(trust);
        // The entry point returns a raw pointer; from here the player owns it.
        return std::make_unique<PluginVideoPlayer>(std::unique_ptr<platform::VideoPlayback>(playback));
    };
}

std::optional<bool> VideoPlayerLibrary::hasAudioInput()
{
    return hasAudioInput(path());
}

std::optional<bool> VideoPlayerLibrary::hasAudioInput(const QString& path)
{
    QLibrary library(path);
    if (!library.load()) {
        platform::logLine(u"[VideoPlayerLibrary] The video player cannot be loaded: "_s + library.errorString());
        return std::nullopt;
    }
    const auto entry = reinterpret_cast<platform::AudioInputEntry>(library.resolve(platform::kAudioInputEntryPoint));
    if (entry == nullptr) {
        // A library without this entry point gives none, not false, so callers can tell "no
        // answer" from "no microphone".
        return std::nullopt;
    }
    return entry() != 0;
}

QString VideoPlayerLibrary::path()
{
    return platform::PluginLibrary::path(kFileName);
}
