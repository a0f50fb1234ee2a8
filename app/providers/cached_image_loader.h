#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class NetworkImageLoader;

// The window's one loader of pictures from the network (game covers, member photos): a
// NetworkImageLoader behind a cache by address. A picture is fetched once per address while it
// stays in the cache (at most kCacheBytes of decoded pixels, the least recently used going first);
// asks for an address that is being fetched wait for that fetch instead of starting another. A
// failed fetch is not kept, so a later ask tries again.
class CachedImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kCacheBytes = 96LL * 1024 * 1024;

    using Fetch = std::function<QCoro::Task<std::optional<QImage>>(QUrl address)>;

    explicit CachedImageLoader(QObject* parent = nullptr);
    // Fetches through `fetch` instead of the network (tests, benchmarks).
    explicit CachedImageLoader(Fetch fetch, QObject* parent = nullptr);
    ~CachedImageLoader() override;

    // The picture when it is in the cache; nothing otherwise (nothing is fetched).
    std::optional<QImage> cached(const QString& address) const;
    // The picture of the address, from the cache or fetched; nothing when it cannot be had.
    QCoro::Task<std::optional<QImage>> load(QUrl address);

    // How many fetches were started.
    int fetchCount() const { return m_fetchCount; }

signals:
    // A fetch of the address ended (with a picture or without).
    void fetched(const QString& address);

private:
    static QCoro::Task<std::optional<QImage>> fetchInto(QPointer<CachedImageLoader> self, Fetch fetch, QUrl address);

    std::unique_ptr<NetworkImageLoader> m_network;
    Fetch m_fetch;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_inFlight;
    int m_fetchCount = 0;
};
