// One mode's half of the playbook store: every operation of a ModePlaybook reaches that mode's
// lists and leaves the other mode's as they were.

#include <app/providers/mode_playbook.h>

#include <tests/app/providers/play_provider_fixture.h>

namespace {

class ModePlaybookTest : public PlayProviderTest {
protected:
    // Saves a new play of the mode as the designer would; answers its identifier.
    QString saveNew(const ModePlaybook& book, const QString& name)
    {
        book.createNewPlay();
        provider->setPlayName(name);
        const QString id = provider->currentPlay()->id;
        run(provider->saveCurrentPlay());
        return id;
    }
};

} // namespace

TEST_F(ModePlaybookTest, EachOperationStaysInItsMode)
{
    signIn(QStringLiteral("coach"));
    for (const AppMode mode : {AppMode::flag, AppMode::tackle}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const ModePlaybook book(provider.get(), mode);
        const AppMode otherMode = mode == AppMode::flag ? AppMode::tackle : AppMode::flag;
        const ModePlaybook other(provider.get(), otherMode);
        const qsizetype otherPlays = other.plays().size();
        const qsizetype otherGroups = other.groups().size();

        const QString id = saveNew(book, QStringLiteral("Slant"));
        EXPECT_EQ(provider->isTackleMode(), mode == AppMode::tackle);
        EXPECT_EQ(namesOf(book.plays()), QStringList{QStringLiteral("Slant")});
        run(book.createGroup(QStringLiteral("Red Zone")));
        ASSERT_EQ(book.groups().size(), 1);
        const QString groupId = book.groups().first().id;
        run(book.renameGroup(groupId, QStringLiteral("Goal Line")));
        run(book.addToGroup(id, groupId));
        EXPECT_EQ(book.groups().first().name, QStringLiteral("Goal Line"));
        EXPECT_EQ(book.groups().first().playIds, QStringList{id});
        run(book.removeFromGroup(id, groupId));
        EXPECT_TRUE(book.groups().first().playIds.isEmpty());
        EXPECT_TRUE(run(book.duplicatePlay(id)).value_or(std::nullopt).has_value());
        EXPECT_EQ(namesOf(book.plays()), (QStringList{QStringLiteral("Slant"), QStringLiteral("Slant (Copy)")}));
        book.loadPlay(book.plays().first());
        EXPECT_EQ(provider->currentPlay()->id, id);
        run(book.deletePlay(id));
        run(book.deleteGroup(groupId));
        EXPECT_EQ(namesOf(book.plays()), QStringList{QStringLiteral("Slant (Copy)")});
        EXPECT_TRUE(book.groups().isEmpty());
        EXPECT_EQ(provider->playbook(mode).trash.items().size(), 2);

        EXPECT_EQ(other.plays().size(), otherPlays);
        EXPECT_EQ(other.groups().size(), otherGroups);
        run(book.deletePlay(book.plays().first().id));
    }
    EXPECT_EQ(provider->deletedItems().size(), 3);
    EXPECT_EQ(provider->tackleDeletedItems().size(), 3);
}

TEST_F(ModePlaybookTest, ANewTacklePlayIsHighSchoolWithoutEndZone)
{
    const ModePlaybook tackle(provider.get(), AppMode::tackle);
    tackle.createNewPlay();
    ASSERT_TRUE(provider->currentPlay().has_value());
    EXPECT_EQ(provider->currentPlay()->fieldLevel, FieldLevel::highSchool);
    EXPECT_FALSE(provider->currentPlay()->endZoneEnabled);
}

TEST_F(ModePlaybookTest, WithTheStoreGoneNothingIsReadOrWritten)
{
    QPointer<PlayProvider> gone;
    const ModePlaybook book(gone, AppMode::tackle);
    EXPECT_FALSE(book);
    EXPECT_TRUE(book.plays().isEmpty());
    EXPECT_TRUE(book.groups().isEmpty());
    book.createNewPlay();
    run(book.createGroup(QStringLiteral("X")));
    EXPECT_FALSE(run(book.duplicatePlay(QStringLiteral("p"))).value_or(std::nullopt).has_value());
}
