#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class NetworkImageLoader;
class QThreadPool;

// The window's one loader of pictures from the network (game covers, member photos): a
// NetworkImageLoader behind a cache by address and shown size. A picture is fetched once per
// address and size while it stays in the cache (at most kCacheBytes of decoded pixels, the least
// recently used going first); asks for one that is being fetched wait for that fetch instead of
// starting another. A failed fetch is not kept, so a later ask tries again.
//
// Pictures are decoded on the loader's own decoding threads, never on the caller's, at the size
// they are shown when the caller gives it (image_decoding::sizeForShown), else at full size.
class CachedImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kCacheBytes = 96LL * 1024 * 1024;
    static constexpr int kDecodingThreads = 2;

    // Fetches the bytes of a picture (nothing when there are none).
    using FetchBytes = std::function<QCoro::Task<std::optional<QByteArray>>(QUrl address)>;
    // Fetches a picture already decoded (tests, benchmarks).
    using Fetch = std::function<QCoro::Task<std::optional<QImage>>(QUrl address)>;

    explicit CachedImageLoader(QObject* parent = nullptr);
    explicit CachedImageLoader(FetchBytes fetch, QObject* parent = nullptr);
    explicit CachedImageLoader(Fetch fetch, QObject* parent = nullptr);
    ~CachedImageLoader() override;

    // The picture when it is in the cache at that shown size (device pixels; empty for full
    // size); nothing otherwise (nothing is fetched).
    std::optional<QImage> cached(const QString& address, QSize shown = QSize()) const;
    // The picture of the address at its size for `shown`, from the cache or fetched and decoded;
    // nothing when it cannot be had.
    QCoro::Task<std::optional<QImage>> load(QUrl address, QSize shown = QSize());

    // How many fetches were started.
    int fetchCount() const { return m_fetchCount; }

signals:
    // A fetch of the cache key ended (with a picture or without).
    void fetched(const QString& key);

private:
    // What a fetch brings: bytes to decode, or a picture to bring to size.
    struct Fetched {
        QByteArray bytes;
        QImage image;
    };
    using Source = std::function<QCoro::Task<std::optional<Fetched>>(QUrl address)>;

    explicit CachedImageLoader(Source source, QObject* parent);
    static QString keyOf(const QString& address, QSize shown);
    static QCoro::Task<std::optional<QImage>> fetchInto(QPointer<CachedImageLoader> self, Source source,
                                                        std::shared_ptr<QThreadPool> decoders, QUrl address,
                                                        QSize shown);

    std::unique_ptr<NetworkImageLoader> m_network;
    Source m_source;
    std::shared_ptr<QThreadPool> m_decoders;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_inFlight;
    int m_fetchCount = 0;
};
