#pragma once

#include <platform/video/video_player.h>

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

// Makes a player and opens the address on it: the player paused on its first frame, or none when
// there is no factory or the address cannot be played (the reason logged under `logTag`, as
// "[TapePlayer] opening a video failed: " and the player's error text).
QCoro::Task<std::unique_ptr<platform::VideoPlayer>> openVideoPlayer(platform::VideoPlayerFactory makePlayer,
                                                                    QUrl address, QString logTag);
