/*
 * Defines the abstract player's constructor and destructor; playing is left to implementations.
 */
#include <platform/video/video_player.h>

namespace platform {

VideoPlayer::VideoPlayer(QObject* parent) : QObject(parent) {}

VideoPlayer::~VideoPlayer() = default;

} // namespace platform
