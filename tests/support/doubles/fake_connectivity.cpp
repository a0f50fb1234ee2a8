/*
 * Answers online checks from the state and failure text that a test has set.
 */
#include "fake_connectivity.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace platform {

FakeConnectivity::FakeConnectivity(bool online, QObject* parent) : Connectivity(parent)
{
    updateOnline(online);
}

QCoro::Task<bool> FakeConnectivity::checkOnline()
{
    ++m_checkCount;
    // Both are read before the wait, so the answer reflects the moment of the call even if the
    // test changes them meanwhile.
    const QString failure = m_checkFailure;
    const bool online = isOnline();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!failure.isEmpty()) {
        throw ConnectivityError(failure);
    }
    co_return online;
}

} // namespace platform
