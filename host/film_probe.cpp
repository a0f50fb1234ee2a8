/*
 * Answers a call for a video's frame rate: handle refuses a missing path at once, otherwise posts
 * the probe to the worker and queues the outcome back to this object's thread.
 */
#include "film_probe.h"

#include <host/channel_arguments.h>
#include <host/media/frame_rate_probe.h>

#include <engine/method_call.h>
#include <engine/method_result.h>

using namespace Qt::StringLiterals;

namespace host {

FilmProbe::FilmProbe(QObject* parent) : QObject(parent) {}

FilmProbe::~FilmProbe()
{
    // Tells a running probe to give up. m_worker is declared after the flag and so destroyed
    // before it, which keeps the pointer given to the probe valid.
    m_cancelled.store(true);
}

void FilmProbe::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    const std::optional<QString> sourcePath = ChannelArguments::text(call.argumentMap(), u"sourcePath"_s);
    if (!sourcePath) {
        result->error(u"bad_args"_s, u"probeFps requires sourcePath"_s);
        return;
    }
    std::shared_ptr<engine::MethodResult> answer(std::move(result));
    m_worker.post([this, answer = std::move(answer), source = *sourcePath]() mutable {
        const MediaResult<double> rate = FrameRateProbe::framesPerSecond(source, &m_cancelled);
        // The object is the context of the call: once it is gone, a queued answer is dropped.
        QMetaObject::invokeMethod(
            this,
            [answer = std::move(answer), fps = rate.ok() ? rate.value() : 0.0, error = rate.error(), ok = rate.ok()] {
                if (ok) {
                    answer->success(fps);
                } else {
                    answer->error(u"export_failed"_s, error);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace host
