/*
 * Checks how clips are gathered under the plays they name, and how stored counts per game add up
 * to totals per play. Both functions take the ids of a mode's games and leave out whatever belongs
 * to another game, so no ids give an empty result. The counts come through
 * GameClipCounts::fromDoc, which refuses a malformed count before anything is summed.
 */
#include <app/models/film/playbook_clips.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The play id is optional: both nullopt and a null string stand for a clip that names no play.
CloudClip clipOf(const QString& id, const QString& gameId, std::optional<QString> playId)
{
    CloudClip clip;
    clip.id = id;
    clip.gameId = gameId;
    clip.playId = std::move(playId);
    return clip;
}

QStringList idsOf(const QList<CloudClip>& clips)
{
    QStringList ids;
    for (const CloudClip& clip : clips) {
        ids.append(clip.id);
    }
    return ids;
}

} // namespace

TEST(PlaybookClips, OnlyClipsOfTheModesGamesThatNameAPlayCountInTheirOrder)
{
    // c and d name plays but lie in games outside the set, while e and f lie in g1 but name no
    // play. That leaves a and b for p1 and g for p2.
    const QList<CloudClip> clips{
        clipOf(u"a"_s, u"g1"_s, u"p1"_s),       clipOf(u"b"_s, u"g2"_s, u"p1"_s),
        clipOf(u"c"_s, u"tackleGame"_s, u"p1"_s), clipOf(u"d"_s, u"deleted"_s, u"p2"_s),
        clipOf(u"e"_s, u"g1"_s, std::nullopt),  clipOf(u"f"_s, u"g1"_s, QString()),
        clipOf(u"g"_s, u"g2"_s, u"p2"_s),
    };
    const auto byPlay = playbook_clips::groupByPlay(clips, {u"g1"_s, u"g2"_s});
    EXPECT_EQ(byPlay.size(), 2);
    EXPECT_EQ(idsOf(byPlay.value(u"p1"_s)), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(idsOf(byPlay.value(u"p2"_s)), QStringList{u"g"_s});
    EXPECT_TRUE(playbook_clips::groupByPlay(clips, {}).isEmpty());
}

TEST(PlaybookClips, TheServersCountsAddUpOverTheModesGamesOnly)
{
    // value() is read only after ok(); a failed read is reported and gives default counts, so the
    // rest of the test still runs.
    const auto read = [](const QString& id, const QVariantMap& data) {
        const DocumentReadResult<GameClipCounts> counts = GameClipCounts::fromDoc(id, data);
        EXPECT_TRUE(counts.ok()) << id.toStdString();
        return counts.ok() ? counts.value() : GameClipCounts();
    };
    const QList<GameClipCounts> counts{
        read(u"g1"_s, {{u"gameId"_s, u"g1"_s}, {u"plays"_s, QVariantMap{{u"p1"_s, qint64{2}}, {u"p2"_s, qint64{1}}}}}),
        // The game is the document's id when the field is missing.
        read(u"g2"_s, {{u"plays"_s, QVariantMap{{u"p1"_s, qint64{3}}}}}),
        read(u"tackleGame"_s, {{u"plays"_s, QVariantMap{{u"p1"_s, qint64{5}}, {u"p3"_s, qint64{1}}}}}),
    };
    // p1 is 2 from g1 plus 3 from g2, so 5; tackleGame adds neither its 5 nor its p3. noCounts has
    // no document and simply adds nothing.
    const QHash<QString, qint64> byPlay = playbook_clips::countByPlay(counts, {u"g1"_s, u"g2"_s, u"noCounts"_s});
    EXPECT_EQ(byPlay, (QHash<QString, qint64>{{u"p1"_s, qint64{5}}, {u"p2"_s, qint64{1}}}));
    EXPECT_TRUE(playbook_clips::countByPlay(counts, {}).isEmpty());

    // A count that is no count of clips fails the read rather than showing a wrong badge.
    for (const QVariant& bad : {QVariant(u"3"_s), QVariant(qint64{0}), QVariant(qint64{-2})}) {
        // Zero is refused as well, so a play without clips has to be absent from the map, not
        // stored as 0.
        const QVariantMap data{{u"plays"_s, QVariantMap{{u"p1"_s, bad}}}};
        EXPECT_FALSE(GameClipCounts::fromDoc(u"g1"_s, data).ok()) << bad.toString().toStdString();
    }
}

TEST(PlaybookClips, AnUnnamedPlaysListIsCalledFilmClips)
{
    const struct {
        QString name;
        QString title;
    } cases[] = {{u"Slant"_s, u"Slant"_s}, {QString(), u"Film clips"_s}, {u"   "_s, u"Film clips"_s}};
    for (const auto& c : cases) {
        EXPECT_EQ(playbook_clips::playClipsTitle(c.name), c.title) << c.name.toStdString();
    }
}
