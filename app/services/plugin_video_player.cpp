/*
 * Passes the player interface on to a platform::VideoPlayback, or stands in for one when there is
 * only a load error. The first constructor takes over the playback and turns its tick handler into
 * the tick signal; the second keeps an error text and leaves m_playback null. The other methods
 * test m_playback: without it, commands do nothing and queries answer fixed neutral values, apart
 * from the status and error text that open brings about.
 */
#include "plugin_video_player.h"

#include <platform/video/video_playback.h>

PluginVideoPlayer::PluginVideoPlayer(std::unique_ptr<platform::VideoPlayback> playback, QObject* parent)
    : platform::VideoPlayer(parent), m_playback(std::move(playback))
{
    // The playback must not be null here, although later methods check for it. The handler
    // captures this, so the destructor has to clear it.
    m_playback->setTickHandler([this] { emit tick(); });
}

PluginVideoPlayer::PluginVideoPlayer(QString loadError, QObject* parent)
    : platform::VideoPlayer(parent), m_loadError(std::move(loadError))
{
}

PluginVideoPlayer::~PluginVideoPlayer()
{
    if (m_playback) {
        // Members are destroyed after this body, so without the reset a late tick could emit from
        // an object already being torn down.
        m_playback->setTickHandler({});
    }
}

QCoro::Task<bool> PluginVideoPlayer::open(QUrl address)
{
    if (!m_playback) {
        // Only the first open changes the status and ticks; later calls just answer false.
        if (m_stubStatus != Status::Closed) {
            co_return false;
        }
        m_stubStatus = Status::Failed;
        emit tick();
        co_return false;
    }
    // The plug-in's player answers false when it is deleted while opening, so the wait never
    // outlives it.
    platform::VideoPlayback* playback = m_playback.get();
    co_return co_await playback->open(std::move(address));
}

void PluginVideoPlayer::play()
{
    if (m_playback) {
        m_playback->play();
    }
}

void PluginVideoPlayer::pause()
{
    if (m_playback) {
        m_playback->pause();
    }
}

QCoro::Task<bool> PluginVideoPlayer::seek(double seconds)
{
    if (!m_playback) {
        co_return false;
    }
    platform::VideoPlayback* playback = m_playback.get();
    // As in open, the pointer is taken before the wait and no member is used after it.
    co_return co_await playback->seek(seconds);
}

void PluginVideoPlayer::setRate(double rate)
{
    if (m_playback) {
        m_playback->setRate(rate);
    }
}

void PluginVideoPlayer::setLooping(bool looping)
{
    if (m_playback) {
        m_playback->setLooping(looping);
    }
}

platform::VideoPlayer::Status PluginVideoPlayer::status() const
{
    return m_playback ? m_playback->status() : m_stubStatus;
}

bool PluginVideoPlayer::isPlaying() const
{
    return m_playback && m_playback->isPlaying();
}

bool PluginVideoPlayer::isAtEnd() const
{
    return m_playback && m_playback->isAtEnd();
}

bool PluginVideoPlayer::isSeeking() const
{
    return m_playback && m_playback->isSeeking();
}

double PluginVideoPlayer::rate() const
{
    // setRate is dropped without a playback, so this stays 1.0 whatever was asked for.
    return m_playback ? m_playback->rate() : 1.0;
}

bool PluginVideoPlayer::isLooping() const
{
    return m_playback && m_playback->isLooping();
}

double PluginVideoPlayer::position() const
{
    return m_playback ? m_playback->position() : 0.0;
}

double PluginVideoPlayer::duration() const
{
    return m_playback ? m_playback->duration() : 0.0;
}

QSize PluginVideoPlayer::videoSize() const
{
    return m_playback ? m_playback->videoSize() : QSize();
}

QString PluginVideoPlayer::errorText() const
{
    if (!m_playback) {
        // The load error is held back until open has failed, so that the text appears together
        // with the Failed status.
        return m_stubStatus == Status::Failed ? m_loadError : QString();
    }
    return m_playback->errorText();
}

QImage PluginVideoPlayer::currentFrame() const
{
    return m_playback ? m_playback->currentFrame() : QImage();
}
