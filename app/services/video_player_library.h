#pragma once

#include <platform/tls/server_trust.h>
#include <platform/video/video_player.h>

#include <QString>

#include <optional>

// Loads the video player plug-in (kFileName, beside libApp.so, or beside a test or benchmark
// program in the build's bin folder) when the first player is made, so that starting the program
// loads none of Qt Multimedia or its media back end. The plug-in stays loaded.
class VideoPlayerLibrary {
public:
    static constexpr char kFileName[] = "libGridwrightVideoPlayer.so";

    // The application's player factory: each player comes from the plug-in; when the plug-in
    // cannot be loaded, the player's open() fails with a text naming the file. Its players verify
    // https addresses with `trust` (the team server's certificate for that server's addresses).
    static platform::VideoPlayerFactory factory(platform::ServerTrust trust = {});
    // The same over the plug-in at `path` (tests name a missing one).
    static platform::VideoPlayerFactory factory(QString path, platform::ServerTrust trust = {});
    // Whether the system offers a microphone, asked of the plug-in (loading it); none when the
    // plug-in cannot be loaded or has no answer.
    static std::optional<bool> hasAudioInput();
    static std::optional<bool> hasAudioInput(const QString& path);
    // Where the plug-in is looked for.
    static QString path();
};
