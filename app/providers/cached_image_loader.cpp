#include "cached_image_loader.h"

#include <app/services/network_image_loader.h>

#include <QPointer>

#include <qcoro/qcorosignal.h>

CachedImageLoader::CachedImageLoader(QObject* parent)
    : QObject(parent), m_network(std::make_unique<NetworkImageLoader>())
{
    NetworkImageLoader* network = m_network.get();
    m_fetch = [network](QUrl address) { return network->load(std::move(address)); };
    m_cache.setMaxCost(kCacheBytes);
}

CachedImageLoader::CachedImageLoader(Fetch fetch, QObject* parent) : QObject(parent), m_fetch(std::move(fetch))
{
    m_cache.setMaxCost(kCacheBytes);
}

CachedImageLoader::~CachedImageLoader() = default;

std::optional<QImage> CachedImageLoader::cached(const QString& address) const
{
    if (const QImage* image = m_cache.object(address)) {
        return *image;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> CachedImageLoader::load(QUrl address)
{
    const QString key = address.toString();
    if (std::optional<QImage> hit = cached(key)) {
        co_return hit;
    }
    QPointer<CachedImageLoader> self(this);
    while (m_inFlight.contains(key)) {
        // Another ask is fetching it: wait for that fetch and read its outcome from the cache.
        const QString done = co_await qCoro(this, &CachedImageLoader::fetched);
        if (!self) {
            co_return std::nullopt;
        }
        if (done == key) {
            co_return cached(key);
        }
    }
    co_return co_await fetchInto(self, m_fetch, address);
}

QCoro::Task<std::optional<QImage>> CachedImageLoader::fetchInto(QPointer<CachedImageLoader> self, Fetch fetch,
                                                                 QUrl address)
{
    const QString key = address.toString();
    self->m_inFlight.insert(key);
    ++self->m_fetchCount;
    std::optional<QImage> image;
    try {
        image = co_await fetch(address);
    } catch (...) {
        image.reset();
    }
    if (!self) {
        co_return image;
    }
    self->m_inFlight.remove(key);
    if (image && !image->isNull()) {
        self->m_cache.insert(key, new QImage(*image), qMax<qsizetype>(1, image->sizeInBytes()));
    } else {
        image.reset();
    }
    emit self->fetched(key);
    co_return image;
}
