#include <app/providers/cached_image_loader.h>
#include <app/services/image_decoding.h>

#include <tests/support/test_support.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

QByteArray encoded(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QPainter painter(&image);
    painter.setBrush(Qt::yellow);
    // The disc is inset by a quarter on each side, so in a 512 pixel square it spans 128 to 384
    // and the corners stay green.
    painter.drawEllipse(image.rect().adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4));
    // Ends the drawing before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Hands out the bytes of one picture per address and counts the asks.
struct PictureServer {
    QHash<QString, QByteArray> pictures;
    int asks = 0;

    CachedImageLoader::FetchBytes fetch()
    {
        // The lambda keeps a pointer to this server, so the server must outlive the loader that
        // fetches through it; the tests declare it first.
        return [this](QUrl address) -> QCoro::Task<std::optional<QByteArray>> {
            // Counted before the lookup, so an address without a picture counts as an ask too.
            ++asks;
            const QString key = address.toString();
            co_return pictures.contains(key) ? std::optional<QByteArray>(pictures.value(key)) : std::nullopt;
        };
    }
};

} // namespace

TEST(ImageDecoding, APictureIsKeptAtTheSmallestSizeThatCoversTheBoxNeverLarger)
{
    const struct {
        QSize full;
        QSize shown;
        QSize kept;
    } cases[] = {
        {{256, 256}, {80, 80}, {80, 80}},
        {{1000, 500}, {40, 40}, {80, 40}},
        {{500, 1000}, {40, 40}, {40, 80}},
        {{30, 30}, {40, 40}, {30, 30}},     // never scaled up
        {{100, 30}, {40, 40}, {100, 30}},   // too short to cover: kept
        {{256, 256}, {}, {256, 256}},       // no box: full size
        {{40, 40}, {40, 40}, {40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full.width() << "x" << c.full.height() << " in " << c.shown.width());
        // The larger of the two ratios decides: 1000x500 in 40x40 gives 0.04 and 0.08, and 0.08
        // makes 80x40. For 100x30 the larger ratio is above 1, so the picture stays as it is.
        EXPECT_EQ(image_decoding::sizeForShown(c.full, c.shown), c.kept);
    }
}

TEST(ImageDecoding, BytesAreDecodedAtTheirShownSizeAndNonPicturesGiveNothing)
{
    EXPECT_EQ(image_decoding::decode(encoded({512, 512}, "PNG"), {40, 40}).size(), QSize(40, 40));
    // Height is the tighter side: 40/768 of 1024 is 53.3, kept as 53.
    EXPECT_EQ(image_decoding::decode(encoded({1024, 768}, "JPEG"), {40, 40}).size(), QSize(53, 40));
    EXPECT_EQ(image_decoding::decode(encoded({64, 64}, "PNG"), {}).size(), QSize(64, 64));
    EXPECT_TRUE(image_decoding::decode("<html>hello</html>", {40, 40}).isNull());
    EXPECT_TRUE(image_decoding::decode(QByteArray(), {40, 40}).isNull());
    // The picture survives the scaling: the centre is still the yellow disc.
    const QImage small = image_decoding::decode(encoded({512, 512}, "PNG"), {40, 40});
    // At this scale the disc spans about 10 to 30, so the centre lies well clear of the edges that
    // smoothing blends.
    EXPECT_EQ(small.pixelColor(20, 20), QColor(Qt::yellow));
}

TEST(CachedImageLoader, PicturesAreCachedByAddressAndShownSizeAndFetchedOncePerPair)
{
    PictureServer server;
    server.pictures.insert(u"http://photos.test/a.png"_s, encoded({256, 256}, "PNG"));
    CachedImageLoader loader(server.fetch());
    const QUrl a(u"http://photos.test/a.png"_s);

    // The outer optional comes from runTask and the inner one is the loader's own answer, so both
    // are checked before the image is used.
    const std::optional<std::optional<QImage>> avatar = runTask(loader.load(a, QSize(40, 40)));
    ASSERT_TRUE(avatar && *avatar);
    EXPECT_EQ((*avatar)->size(), QSize(40, 40));
    const std::optional<std::optional<QImage>> large = runTask(loader.load(a, QSize(88, 88)));
    ASSERT_TRUE(large && *large);
    EXPECT_EQ((*large)->size(), QSize(88, 88));
    const std::optional<std::optional<QImage>> full = runTask(loader.load(a));
    ASSERT_TRUE(full && *full);
    EXPECT_EQ((*full)->size(), QSize(256, 256));
    // A copy at one size never serves another, not even the full one for a smaller box: three
    // sizes mean three fetches.
    EXPECT_EQ(server.asks, 3);

    // Asked again at a size it has: from the cache, nothing fetched.
    ASSERT_TRUE(loader.cached(a.toString(), QSize(40, 40)).has_value());
    EXPECT_FALSE(loader.cached(a.toString(), QSize(41, 41)).has_value());
    const std::optional<std::optional<QImage>> again = runTask(loader.load(a, QSize(40, 40)));
    ASSERT_TRUE(again && *again);
    EXPECT_EQ(server.asks, 3);
    EXPECT_EQ(loader.fetchCount(), 3);
}

TEST(CachedImageLoader, AsksWhileAFetchRunsShareItAndAFailureIsNotKept)
{
    PictureServer server;
    CachedImageLoader loader(server.fetch());
    const QUrl b(u"http://photos.test/b.png"_s);

    // Not there (and then not a picture): nothing, and each later ask tries again.
    const std::optional<std::optional<QImage>> missing = runTask(loader.load(b, QSize(40, 40)));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
    server.pictures.insert(b.toString(), "<html>not a picture</html>");
    const std::optional<std::optional<QImage>> garbage = runTask(loader.load(b, QSize(40, 40)));
    ASSERT_TRUE(garbage.has_value());
    EXPECT_FALSE(garbage->has_value());
    EXPECT_EQ(server.asks, 2);

    // Three asks at once: one fetch, three pictures.
    server.pictures.insert(b.toString(), encoded({128, 128}, "PNG"));
    // The loader and address are parameters because a coroutine copies those into its frame,
    // whereas captures would stay behind in the lambda object.
    auto both = [](CachedImageLoader* images, QUrl address) -> QCoro::Task<int> {
        // All three loads start before the first is awaited. Awaiting each in turn would let the
        // later ones find a finished picture in the cache and never exercise the sharing.
        QCoro::Task<std::optional<QImage>> first = images->load(address, QSize(40, 40));
        QCoro::Task<std::optional<QImage>> second = images->load(address, QSize(40, 40));
        QCoro::Task<std::optional<QImage>> third = images->load(address, QSize(40, 40));
        const std::optional<QImage> one = co_await std::move(first);
        const std::optional<QImage> two = co_await std::move(second);
        const std::optional<QImage> three = co_await std::move(third);
        int shown = 0;
        for (const std::optional<QImage>& image : std::array{one, two, three}) {
            shown += image && image->size() == QSize(40, 40) ? 1 : 0;
        }
        co_return shown;
    };
    EXPECT_EQ(runTask(both(&loader, b)), 3);
    // Two failed asks from before plus one shared fetch make 3.
    EXPECT_EQ(server.asks, 3);
}
