#pragma once

#include <QMutex>

#include <functional>

namespace platform {

class LoopbackHttpWorker;

// The way from responders on any thread to the server thread. Cut when the server stops, after
// which whatever is posted is dropped.
class LoopbackHttpLink {
public:
    explicit LoopbackHttpLink(LoopbackHttpWorker* worker) : m_worker(worker) {}

    // Runs `work` on the server thread, later, unless the link is cut by then.
    void post(std::function<void(LoopbackHttpWorker& worker)> work);
    void cut();

private:
    QMutex m_mutex;
    LoopbackHttpWorker* m_worker;
};

} // namespace platform
