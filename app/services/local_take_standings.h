#pragma once

#include <app/services/local_takes.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace platform {
class CloudApp;
}

// How the stored takes of local copies stand, for LocalTakes::prune: each take document
// (filmTapeTakes/{id}) read as the signed-in user. A take whose film is ready stands ready since
// its "readyAt" (the video service's time), or since its creation when that was never stored; a
// take that is gone or cannot be read is left out, so its copy is kept. Never fails.
QCoro::Task<QHash<QString, LocalTakes::TakeStanding>> readLocalTakeStandings(platform::CloudApp& app, QStringList takeIds);

// One take document's standing.
LocalTakes::TakeStanding localTakeStanding(const QVariantMap& take);
