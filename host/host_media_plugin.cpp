/*
 * Builds the take recorder and the trim router for one window and passes each channel's calls
 * straight to its handler.
 */
#include "host_media_plugin.h"

#include <av/ffmpeg_log.h>
#include <host/film_take_recorder.h>
#include <host/film_trim_router.h>

#include <engine/method_call.h>
#include <engine/method_result.h>

namespace host {

HostMediaPlugin::HostMediaPlugin(QWidget* window, engine::MethodChannel* recordChannel)
    : m_trimRouter(std::make_unique<FilmTrimRouter>(window, FilmTrimRouter::defaultFolders())),
      m_recorder(std::make_unique<FilmTakeRecorder>(window, FilmTakeRecorder::defaultDependencies()))
{
    av::FfmpegLog::install();
    // The channel is only borrowed and must outlive the recorder.
    m_recorder->setChannel(recordChannel);
}

// Defined here, where FilmTrimRouter is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
HostMediaPlugin::~HostMediaPlugin() = default;

void HostMediaPlugin::handleFilmRecord(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    m_recorder->handle(call, std::move(result));
}

void HostMediaPlugin::handleFilmTrim(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    m_trimRouter->handle(call, std::move(result));
}

} // namespace host

// The name must match kHostMediaEntryPoint, and default visibility keeps it findable in a build
// that hides its symbols.
extern "C" __attribute__((visibility("default"))) host::HostMedia* gridwright_create_host_media(
    QWidget* window, engine::MethodChannel* recordChannel)
{
    return new host::HostMediaPlugin(window, recordChannel);
}
