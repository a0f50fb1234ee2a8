/*
 * Checks the image loader against a canned HTTP server made anew for each answer. A good answer
 * gives a decoded picture; the others give an empty result. runTask adds the outer optional, so
 * the inner one is the loader's own answer.
 */
#include <app/services/network_image_loader.h>

#include <tests/app/services/canned_image_server.h>
#include <tests/support/test_support.h>

#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::runTask;

using canned_image::CannedImageServer;
using canned_image::photoAnswer;
using canned_image::pngBytes;

TEST(NetworkImageLoader, LoadsAPictureFromAnHttpAddress)
{
    CannedImageServer server(photoAnswer("200 OK", pngBytes()));
    NetworkImageLoader loader;
    const std::optional<std::optional<QImage>> image = runTask(loader.load(server.address(u"/me.png"_s)));
    ASSERT_TRUE(image.has_value() && image->has_value());
    EXPECT_EQ((*image)->size(), QSize(8, 6));
}

TEST(NetworkImageLoader, AnythingButAPictureAnswersNothing)
{
    NetworkImageLoader loader;
    // The first body is a valid picture, so the status alone must rule it out. The last is one
    // byte over kMaxBytes.
    const struct {
        const char* what;
        QByteArray answer;
    } cases[] = {
        {"not found", photoAnswer("404 Not Found", pngBytes())},
        {"not an image", photoAnswer("200 OK", "<html>hello</html>")},
        {"too large", photoAnswer("200 OK", QByteArray(NetworkImageLoader::kMaxBytes + 1, 'x'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CannedImageServer server(c.answer);
        const std::optional<std::optional<QImage>> image = runTask(loader.load(server.address(u"/me.png"_s)));
        ASSERT_TRUE(image.has_value());
        EXPECT_FALSE(image->has_value());
    }
    // No server takes part here: an address that is not HTTP also answers nothing.
    const std::optional<std::optional<QImage>> file = runTask(loader.load(QUrl(u"file:///etc/hostname"_s)));
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->has_value());
}
