#pragma once

#include <QString>
#include <QThreadPool>

#include <functional>

namespace platform {

// Fork and join for heavy work of a worker thread that splits into independent parts (decoding a
// large stored list): run() calls `part(i)` once for every i in [0, count), on the calling thread
// and on up to `helperCount` helper threads of its own, and returns when every part has run.
// Parts are handed out in order, one at a time, to whichever thread is free. An exception thrown
// by a part is rethrown by run() once every started part has finished; the parts not yet started
// then do not run.
//
// run() blocks its caller, so it is for worker threads only, never the event loop's thread.
class ParallelParts {
public:
    using Part = std::function<void(qsizetype index)>;

    ParallelParts(const QString& name, int helperCount);
    ~ParallelParts();
    ParallelParts(const ParallelParts&) = delete;
    ParallelParts& operator=(const ParallelParts&) = delete;

    void run(qsizetype count, const Part& part);

    // Helpers for a machine's cores, leaving one to the event loop's thread.
    static int helpersForThisMachine();

private:
    QThreadPool m_helpers;
};

} // namespace platform
