#pragma once

#include <platform/video/video_player.h>

#include <QString>
#include <QUrl>

#include <memory>

// The application's end of the take recording: for now the local file player that replays a take
// from the file the recorder left on this computer.
class FilmTakeRecorder {
public:
    // A player made for a local file, not opened yet: the caller opens `address`, plays and
    // releases it.
    struct FilePlayer {
        std::unique_ptr<platform::VideoPlayer> player;
        QUrl address;
    };

    explicit FilmTakeRecorder(platform::VideoPlayerFactory makePlayer);

    // A player over QUrl::fromLocalFile(path); no player without a factory.
    FilePlayer filePlayer(const QString& path) const;

private:
    platform::VideoPlayerFactory m_makePlayer;
};
