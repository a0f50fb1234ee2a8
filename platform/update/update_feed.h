#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace platform {

// The answer of the host that publishes the desktop build's update manifest.
struct UpdateFeedAnswer {
    int httpStatus = 0;
    QByteArray body;
};

// Where the update check reads the manifest of the newest desktop build: one GET per call.
// Fails (platform::BackendError) when no answer arrives: no connection, a time-out, a refused
// redirect or a body over the size limit.
class UpdateFeed {
public:
    virtual ~UpdateFeed() = default;

    virtual QCoro::Task<UpdateFeedAnswer> fetchManifest() = 0;
};

} // namespace platform
