/*
 * Answers asks for pictures from a cache of decoded images and fetches the missing ones. The
 * public constructors wrap their way of fetching in one common source, so the rest of the code
 * treats bytes and ready images alike. An ask goes from the cache to the set of keys in flight,
 * then through the source and the decoding pool and back into the cache. The cache and that set
 * have no lock, so asks belong on the loader's own thread.
 */
#include "cached_image_loader.h"

#include <app/services/image_decoding.h>
#include <app/services/network_image_loader.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<QThreadPool> decodingThreads()
{
    auto pool = std::make_shared<QThreadPool>();
    pool->setMaxThreadCount(CachedImageLoader::kDecodingThreads);
    pool->setObjectName(u"Picture decoding"_s);
    return pool;
}

} // namespace

CachedImageLoader::CachedImageLoader(QObject* parent) : CachedImageLoader(Source(), parent)
{
    m_network = std::make_unique<NetworkImageLoader>();
    NetworkImageLoader* network = m_network.get();
    m_source = [network](QUrl address) -> QCoro::Task<std::optional<Fetched>> {
        std::optional<QByteArray> bytes = co_await network->loadBytes(std::move(address));
        if (!bytes) {
            co_return std::nullopt;
        }
        co_return Fetched{std::move(*bytes), QImage()};
    };
}

CachedImageLoader::CachedImageLoader(FetchBytes fetch, QObject* parent)
    : CachedImageLoader(
          Source([fetch = std::move(fetch)](QUrl address) -> QCoro::Task<std::optional<Fetched>> {
              std::optional<QByteArray> bytes = co_await fetch(std::move(address));
              if (!bytes) {
                  co_return std::nullopt;
              }
              co_return Fetched{std::move(*bytes), QImage()};
          }),
          parent)
{
}

CachedImageLoader::CachedImageLoader(Fetch fetch, QObject* parent)
    : CachedImageLoader(Source([fetch = std::move(fetch)](QUrl address) -> QCoro::Task<std::optional<Fetched>> {
                            std::optional<QImage> image = co_await fetch(std::move(address));
                            if (!image) {
                                co_return std::nullopt;
                            }
                            co_return Fetched{QByteArray(), std::move(*image)};
                        }),
                        parent)
{
}

CachedImageLoader::CachedImageLoader(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_decoders(decodingThreads())
{
    m_cache.setMaxCost(kCacheBytes);
}

CachedImageLoader::~CachedImageLoader() = default;

// An address shown at 320 by 180 gets the suffix 320x180 after a line break; a size with a zero or
// negative side counts as full size and gets none. Only the suffix goes through arg(), so a %20 in
// the address is left alone.
QString CachedImageLoader::keyOf(const QString& address, QSize shown)
{
    // A line break never stands in an address.
    return shown.isEmpty() ? address : address + u"\n%1x%2"_s.arg(shown.width()).arg(shown.height());
}

std::optional<QImage> CachedImageLoader::cached(const QString& address, QSize shown) const
{
    if (const QImage* image = m_cache.object(keyOf(address, shown))) {
        return *image;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> CachedImageLoader::load(QUrl address, QSize shown)
{
    const QString key = keyOf(address.toString(), shown);
    if (const QImage* hit = m_cache.object(key)) {
        co_return *hit;
    }
    QPointer<CachedImageLoader> self(this);
    while (m_inFlight.contains(key)) {
        // Another ask is fetching it: wait for that fetch and read its outcome from the cache.
        const QString done = co_await qCoro(this, &CachedImageLoader::fetched);
        if (!self) {
            co_return std::nullopt;
        }
        if (done == key) {
            const QImage* image = m_cache.object(key);
            co_return image != nullptr ? std::optional<QImage>(*image) : std::nullopt;
        }
    }
    // Nothing suspends between finding the key absent and fetchInto() inserting it, so two asks
    // cannot both start a fetch.
    co_return co_await fetchInto(self, m_source, m_decoders, address, shown);
}

QCoro::Task<std::optional<QImage>> CachedImageLoader::fetchInto(QPointer<CachedImageLoader> self, Source source,
                                                                 std::shared_ptr<QThreadPool> decoders, QUrl address,
                                                                 QSize shown)
{
    const QString key = keyOf(address.toString(), shown);
    self->m_inFlight.insert(key);
    ++self->m_fetchCount;
    std::optional<QImage> image;
    // A throwing source or decoder counts as a failed fetch; were the exception let through, the
    // key would stay in flight and later asks for it would wait without end.
    try {
        const std::optional<Fetched> fetched = co_await source(address);
        if (fetched) {
            QFuture<QImage> decoding = QtConcurrent::run(decoders.get(), [fetched = *fetched, shown] {
                return fetched.image.isNull() ? image_decoding::decode(fetched.bytes, shown)
                                              : image_decoding::scaled(fetched.image, shown);
            });
            image = co_await decoding;
        }
    } catch (...) {
        image.reset();
    }
    // The loader may have gone during the fetch; the picture is still returned, but no member may
    // be touched.
    if (!self) {
        co_return image;
    }
    // Waiters read the cache as soon as the signal comes, so the key is released and the picture
    // stored before it is emitted.
    self->m_inFlight.remove(key);
    if (image && !image->isNull()) {
        // The cost is the size of the pixels: a 1920 by 1080 picture at four bytes a pixel costs
        // 8294400, so twelve fit.
        self->m_cache.insert(key, new QImage(*image), qMax<qsizetype>(1, image->sizeInBytes()));
    } else {
        image.reset();
    }
    emit self->fetched(key);
    co_return image;
}
