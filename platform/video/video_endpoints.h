#pragma once

#include <QString>

namespace platform {

// Where the application's players and image fetches reach the video service: a playlist is
// "<streamBase><playbackId>.m3u8?token=..." and a still "<imageBase><playbackId>/thumbnail.jpg?...".
// Both bases end with "/". The embedded VideoService answers its loopback server (or the configured
// hosts); a team server's client answers the server's public address.
class VideoEndpoints {
public:
    virtual ~VideoEndpoints() = default;

    // Empty while the service cannot be reached at all.
    virtual QString streamBase() const = 0;
    virtual QString imageBase() const = 0;

protected:
    VideoEndpoints() = default;
    VideoEndpoints(const VideoEndpoints&) = default;
    VideoEndpoints& operator=(const VideoEndpoints&) = default;
};

} // namespace platform
