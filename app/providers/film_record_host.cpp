/*
 * Builds film recording clients over the host's messenger and uses one to ask whether recording is
 * available; the question about a microphone goes to the video player library instead.
 */
#include "film_record_host.h"

#include <app/services/film_take_recorder.h>
#include <app/services/video_player_library.h>

FilmRecordHost::FilmRecordHost(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), m_messenger(messenger)
{
}

FilmTakeRecorder FilmRecordHost::recorder() const
{
    FilmTakeRecorder::Dependencies dependencies;
    // The pointer is passed on as it is, null included; no client is kept here.
    dependencies.messenger = m_messenger;
    return FilmTakeRecorder(std::move(dependencies));
}

QCoro::Task<bool> FilmRecordHost::isAvailable() const
{
    // The client lives in this frame until the answer is in.
    const FilmTakeRecorder client = recorder();
    const bool available = co_await client.isAvailable();
    co_return available;
}

bool FilmRecordHost::hasMicrophone() const
{
    return VideoPlayerLibrary::hasAudioInput().value_or(true);
}
