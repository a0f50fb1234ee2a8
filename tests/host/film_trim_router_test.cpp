/*
 * Loads the real application library into a host window and calls the film trim channel through
 * the window's messenger table, as the application would. One source film serves a frame rate
 * probe and then a trim; a bookmark call and an unknown method follow on the same channel. The
 * probe, trim and bookmark answers must arrive on the main thread.
 */
#include <engine/messenger_table.h>
#include <engine/method_channel.h>
#include <host/main_host_window.h>

#include <tests/host/support/channel_call.h>
#include <tests/host/support/media_fixtures.h>
#include <tests/support/test_support.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using host_testing::callAndWait;
using host_testing::MediaFixtures;

namespace {

// The host's window with the real application library loaded, called through the same C table and
// messenger that the library's own channels use.
TEST(FilmTrimRouter, CallsFromTheApplicationSideAreAnsweredOnTheMainThread)
{
    host::MainHostWindow window;
    QString error;
    ASSERT_TRUE(window.awakeFromNib(testing_support::binDir() + u"/libApp.so"_s, &error)) << error.toStdString();
    engine::TableMessenger appMessenger(window.appMessengerTable());
    engine::MethodChannel channel(appMessenger, u"gridwright/film_trim"_s);

    QTemporaryDir dir;
    const QString film = dir.filePath(u"game.mp4"_s);
    // A returned value means failure, hence ASSERT_FALSE.
    ASSERT_FALSE(MediaFixtures::makeNumberedClip(film, 2, 30, 30));

    QThread* const mainThread = QCoreApplication::instance()->thread();
    const auto fps = callAndWait(channel, u"probeFps"_s, QVariantMap{{u"sourcePath"_s, film}});
    ASSERT_TRUE(fps.has_value());
    EXPECT_DOUBLE_EQ(fps->outcome.value.toDouble(), 30.0);
    EXPECT_EQ(fps->thread, mainThread);

    const auto clip = callAndWait(
        channel, u"trim"_s, QVariantMap{{u"sourcePath"_s, film}, {u"startMs"_s, qint64(500)}, {u"endMs"_s, qint64(1500)}});
    ASSERT_TRUE(clip.has_value());
    ASSERT_TRUE(clip->outcome.isSuccess()) << clip->outcome.message.toStdString();
    EXPECT_EQ(clip->thread, mainThread);
    EXPECT_TRUE(QFile::exists(clip->outcome.value.toString()));
    // The window chose where the clip went, so the test deletes it by hand; `dir` cleans up only
    // what lies inside it.
    QFile::remove(clip->outcome.value.toString());

    // Success here carries no value: the outcome's QVariant must be invalid, not merely empty
    // text.
    const auto reopened = callAndWait(channel, u"accessSource"_s, QVariantMap{{u"bookmark"_s, u"AAAA"_s}});
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE(reopened->outcome.isSuccess());
    EXPECT_FALSE(reopened->outcome.value.isValid());
    EXPECT_EQ(reopened->thread, mainThread);

    // An unknown method must still be answered, and as not implemented.
    const auto unknown = callAndWait(channel, u"transcode"_s);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->outcome.isNotImplemented());
}

} // namespace
