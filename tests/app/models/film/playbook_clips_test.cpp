#include <app/models/film/playbook_clips.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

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
