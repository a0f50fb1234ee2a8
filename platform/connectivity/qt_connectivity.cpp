/*
 * Maps the reachability reported by Qt's network information to one online flag. The constructor
 * passes the first reading, then each reported change, to updateOnline(), which notifies
 * subscribers only when the flag differs. Without a back end the flag keeps its initial value,
 * online.
 */
#include "qt_connectivity.h"

#include <platform/log.h>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace platform {

QtConnectivity::QtConnectivity(Backend backend, QObject* parent) : Connectivity(parent)
{
    // The network information object is a process-wide singleton that Qt owns.
    if (backend == Backend::System
        && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        m_information = QNetworkInformation::instance();
    }
    // Null both when no back end was asked for and when none loaded.
    if (m_information.isNull()) {
        logLine(u"[Connectivity] No network information backend; reporting online"_s);
        return;
    }
    // The flag starts as online, so this first reading changes it only when the machine is
    // offline.
    updateOnline(isOnlineReachability(m_information->reachability()));
    connect(m_information.data(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                updateOnline(isOnlineReachability(reachability));
            });
}

// Asks the back end afresh instead of returning the stored flag, and leaves that flag as it is.
QCoro::Task<bool> QtConnectivity::checkOnline()
{
    // Read now, answer on the next turn: nothing of this object is touched after the wait.
    const bool online = m_information ? isOnlineReachability(m_information->reachability()) : true;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return online;
}

bool QtConnectivity::isOnlineReachability(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return false;
    }
    // A value outside the enumerators above counts as online, like Unknown.
    return true;
}

} // namespace platform
