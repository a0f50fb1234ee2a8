#pragma once

#include <platform/connectivity/connectivity.h>

#include <QNetworkInformation>

namespace platform {

// Connectivity from Qt's network information (the reachability its platform back end reports).
//
// Online means the back end reports the internet as reachable, or cannot tell (Unknown); a
// network that reaches only local or site addresses counts as offline. Where no back end with
// reachability loads (a machine without a network manager, as in CI), the state is online for
// good and one line "[Connectivity] No network information backend; reporting online" is logged.
class QtConnectivity final : public Connectivity {
    Q_OBJECT

public:
    enum class Backend {
        System, // load the platform's back end when there is one
        None,   // use no back end (as when none loads)
    };

    explicit QtConnectivity(Backend backend = Backend::System, QObject* parent = nullptr);

    // True when a back end reports the state; false when the state is fixed at online.
    bool hasBackend() const { return !m_information.isNull(); }

    QCoro::Task<bool> checkOnline() override;

    static bool isOnlineReachability(QNetworkInformation::Reachability reachability);

private:
    QPointer<QNetworkInformation> m_information;
};

} // namespace platform
