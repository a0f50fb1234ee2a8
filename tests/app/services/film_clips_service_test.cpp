/*
 * Follows one playlist through its life against the fixture's documents: a coach creates and fills
 * it, a player reads it through streams and queries, and the coach replaces its items and deletes
 * it. The steps share the seeded clips and the signed-in user, so their order matters. The
 * player's refused deletion must come before the coach's, since it needs the playlist to be still
 * there.
 */
#include "film_team_fixture.h"

#include <app/services/film_clips_service.h>

#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

class FilmClipsServiceTest : public FilmTeamFixture {
protected:
    FilmClipsService m_service{app()};
};

TEST_F(FilmClipsServiceTest, PlaylistsHoldClipsOnceAndReadThemTogether)
{
    seed(u"teams/T1/games/g1/clips/k1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"playNumber"_s, 2},
                                            {u"playId"_s, u"p1"_s}, {u"createdAt"_s, timestampAt(1)}});
    seed(u"teams/T1/games/g2/clips/k2"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g2"_s}, {u"playNumber"_s, 1},
                                            {u"playId"_s, u"p1"_s}, {u"createdAt"_s, timestampAt(2)}});
    seed(u"teams/T1/games/g1/clips/k3"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"playNumber"_s, 1},
                                            {u"createdAt"_s, timestampAt(3)}});
    signInAs("coach");
    // A name of blanks only is replaced by a default title.
    const QString reel = run(m_service.createPlaylist(u"T1"_s, u"   "_s, u"tackle"_s));
    EXPECT_EQ(read(u"teams/T1/playlists/"_s + reel).value(u"name"_s).toString(), u"Untitled reel"_s);
    run(m_service.addClipToPlaylist(u"T1"_s, reel, PlaylistItem{u"g1"_s, u"k1"_s}));
    // Adding does not require the clip to exist; this entry is stored and later skipped when the
    // clips are read.
    run(m_service.addClipToPlaylist(u"T1"_s, reel, PlaylistItem{u"g1"_s, u"gone"_s}));
    run(m_service.addClipToPlaylist(u"T1"_s, reel, PlaylistItem{u"g2"_s, u"k2"_s}));
    run(m_service.addClipToPlaylist(u"T1"_s, reel, PlaylistItem{u"g1"_s, u"k1"_s}));
    // Four additions leave three entries, because k1 was added twice.
    EXPECT_EQ(read(u"teams/T1/playlists/"_s + reel).value(u"items"_s).toList().size(), 3);

    signInAs("player");
    QObject screen;
    StreamRecorder<QList<Playlist>> tackle;
    StreamRecorder<QList<Playlist>> flag;
    // The recorders are declared before the subscriptions, so they outlive them when the test
    // ends.
    FilmSubscription a = m_service.playlistsStream(u"T1"_s, u"tackle"_s, &screen, tackle.onValue(), tackle.onError());
    FilmSubscription b = m_service.playlistsStream(u"T1"_s, u"flag"_s, &screen, flag.onValue(), flag.onError());
    // Waits for a first value from both streams, so that the empty flag list below is a real
    // answer and not just silence.
    ASSERT_TRUE(waitUntil([&] { return !tackle.values.isEmpty() && !flag.values.isEmpty(); }));
    ASSERT_EQ(tackle.values.last().size(), 1);
    EXPECT_TRUE(flag.values.last().isEmpty());

    const QList<CloudClip> clips = run(m_service.getPlaylistClips(u"T1"_s, tackle.values.last().first()));
    // Three entries give two clips, in playlist order and across both games.
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips.at(0).id, u"k1"_s);
    EXPECT_EQ(clips.at(1).id, u"k2"_s);

    const QList<CloudClip> ofPlay = run(m_service.cloudClipsForPlay(u"T1"_s, u"p1"_s));
    ASSERT_EQ(ofPlay.size(), 2);
    // Here k2 leads k1, with the later createdAt (2 against 1) and the lower playNumber (1 against
    // 2).
    EXPECT_EQ(ofPlay.at(0).id, u"k2"_s);
    const QList<CloudClip> everyClip = run(m_service.filterClips(u"T1"_s));
    ASSERT_EQ(everyClip.size(), 3);
    EXPECT_EQ(everyClip.at(0).id, u"k3"_s);
    StreamRecorder<QList<CloudClip>> ofGame;
    FilmSubscription c = m_service.cloudClipsForGame(u"T1"_s, u"g1"_s, &screen, ofGame.onValue(), ofGame.onError());
    ASSERT_TRUE(waitUntil([&] { return !ofGame.values.isEmpty(); }));
    EXPECT_EQ(ofGame.values.last().at(0).id, u"k3"_s);
    EXPECT_FALSE(run(m_service.getCloudClip(u"T1"_s, u"g1"_s, u"gone"_s)).has_value());

    // Reading was allowed to the player, but deleting is not; the part before the first bar is the
    // error code.
    EXPECT_EQ(failure(m_service.deletePlaylist(u"T1"_s, reel)).section(u'|', 0, 0), u"permission-denied"_s);
    signInAs("coach");
    // Replaces the whole list, so three entries become one.
    run(m_service.setPlaylistItems(u"T1"_s, reel, {PlaylistItem{u"g2"_s, u"k2"_s}}));
    EXPECT_EQ(read(u"teams/T1/playlists/"_s + reel).value(u"items"_s).toList(),
              (QVariantList{QVariantMap{{u"gameId"_s, u"g2"_s}, {u"clipId"_s, u"k2"_s}}}));
    run(m_service.deletePlaylist(u"T1"_s, reel));
    EXPECT_FALSE(exists(u"teams/T1/playlists/"_s + reel));
}
