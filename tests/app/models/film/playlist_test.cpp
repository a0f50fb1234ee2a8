/*
 * Checks how a stored document becomes a Playlist: absent or empty fields take defaults, while a
 * value of the wrong type fails the whole read with an error that names its place.
 */
#include <app/models/film/playlist.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Playlist, ReadsItemsAndDefaults)
{
    // The mode is present but empty and still becomes "flag"; name and items are absent
    // altogether.
    const Playlist empty = Playlist::fromDoc(u"p1"_s, {{u"mode"_s, u""_s}}).value();
    EXPECT_EQ(empty.name, u"Playlist"_s);
    EXPECT_EQ(empty.mode, u"flag"_s);
    EXPECT_TRUE(empty.items.isEmpty());

    const QVariantList items{QVariantMap{{u"gameId"_s, u"g1"_s}, {u"clipId"_s, u"c1"_s}}, QVariantMap{{u"clipId"_s, u"c2"_s}}};
    const Playlist reel = Playlist::fromDoc(u"p1"_s, {{u"name"_s, u"Reel"_s}, {u"items"_s, items}, {u"mode"_s, u"tackle"_s}}).value();
    ASSERT_EQ(reel.items.size(), 2);
    EXPECT_TRUE(reel.items.at(0).sameAs(PlaylistItem{u"g1"_s, u"c1"_s}));
    // An item without a gameId is kept, with an empty one.
    EXPECT_TRUE(reel.items.at(1).sameAs(PlaylistItem{QString(), u"c2"_s}));
    EXPECT_FALSE(reel.items.at(0).sameAs(PlaylistItem{u"g1"_s, u"c2"_s}));
    EXPECT_EQ(reel.mode, u"tackle"_s);
    EXPECT_EQ(reel.items.at(0).toMap(), (QVariantMap{{u"gameId"_s, u"g1"_s}, {u"clipId"_s, u"c1"_s}}));
}

TEST(Playlist, AnItemThatIsNoMapFailsTheRead)
{
    // The empty map at index 0 raises no error; the text after it does, and indices in the path
    // start at 0.
    const DocumentReadResult<Playlist> read = Playlist::fromDoc(u"p1"_s, {{u"items"_s, QVariantList{QVariantMap{}, u"c2"_s}}});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message(), uR"(document "p1": "items[1]" holds text, not a map)"_s);
    const DocumentReadResult<Playlist> inner =
        Playlist::fromDoc(u"p1"_s, {{u"items"_s, QVariantList{QVariantMap{{u"clipId"_s, film_test::integer(1)}}}}});
    ASSERT_FALSE(inner.ok());
    // The key is the full path down to the field inside the item.
    EXPECT_EQ(inner.error().key, u"items[0].clipId"_s);
}
