/*
 * Forwards video picking and the reopening of bookmarked files to helpers that talk over one
 * method channel, which exists only when a messenger was given.
 */
#include "film_trim_host.h"

#include <engine/method_channel.h>

#include <stdexcept>

FilmTrimHost::FilmTrimHost(engine::BinaryMessenger* messenger, QObject* parent) : QObject(parent)
{
    if (messenger != nullptr) {
        m_channel = std::make_unique<engine::MethodChannel>(*messenger, QString::fromUtf16(kFilmTrimChannel));
    }
}

FilmTrimHost::~FilmTrimHost() = default;

QCoro::Task<std::optional<ImportedVideo>> FilmTrimHost::pickVideo()
{
    if (!m_channel) {
        throw std::runtime_error("The desktop host isn't available.");
    }
    // The copy lives in the coroutine's frame, so the call keeps its channel if this object is
    // destroyed during the wait.
    const engine::MethodChannel channel = *m_channel;
    co_return co_await pickImportedVideo(channel);
}

QCoro::Task<std::optional<QString>> FilmTrimHost::accessSource(QString bookmark)
{
    if (!m_channel) {
        co_return std::nullopt;
    }
    const engine::MethodChannel channel = *m_channel;
    co_return co_await accessBookmarkedSource(channel, bookmark);
}
