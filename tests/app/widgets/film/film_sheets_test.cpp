// The film room's sheets on the embedded backend, used as a coach would: who watched a game and
// each cut, adding cuts to a tape, trimming a cut and choosing its tags.

#include <app/models/film/game.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_tapes_service.h>
#include <app/services/film_watch_service.h>
#include <app/services/team_service.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/film/add_to_tape_sheet.h>
#include <app/widgets/film/game_viewers_sheet.h>
#include <app/widgets/film/tags_sheet.h>
#include <app/widgets/film/trim_sheet.h>
#include <app/widgets/transient_message_host.h>

#include <tests/app/services/film_team_fixture.h>
#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// Opens a sheet over a plain page, as a signed-in coach, and works it by widget key. Several tests
// sign out midway to make a write fail, then look for the message in `messages` and for the sheet
// still standing.
class FilmSheetsTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        signInAs("coach");
        // `context()` returns the navigator's current page, so a root page has to exist before a
        // test opens a sheet.
        window.navigator()->setRootPage(KitTestWindow::page(u"film"_s));
        messages = new TransientMessageHost(window.window());
    }

    QWidget* context() const { return window.navigator()->currentPage(); }
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window.window()->findChild<T*>(key);
    }
    template <typename T = QWidget>
    T* waitFor(const QString& key) const
    {
        T* found = nullptr;
        // The result of the wait is left to the check below: a missing widget is recorded as a
        // failure, but null is still returned, so a caller has to allow for it.
        waitUntil([&] { return (found = find<T>(key)) != nullptr; });
        EXPECT_NE(found, nullptr) << qPrintable(key);
        return found;
    }
    QString text(const QString& key) const
    {
        auto* label = find<QLabel>(key);
        return label != nullptr ? label->text() : u"<none>"_s;
    }
    void click(const QString& key) const
    {
        QWidget* widget = waitFor(key);
        // ASSERT leaves this helper only; the test that called it runs on after the failure.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void type(const QString& key, const QString& typed) const
    {
        auto* field = waitFor<AppTextField>(key);
        ASSERT_NE(field, nullptr);
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), typed);
    }
    // Writes a cut of game g1 to the database and returns the matching model, so that the sheet's
    // starting values and the stored document agree. The same id can then be read back to see what
    // a save changed.
    FilmCut storedCut(const QString& id, double start, double end, QStringList tags = {})
    {
        QVariantMap data = cutData(u"g1"_s, start, end);
        data.insert(u"tags"_s, tags);
        seed(u"filmCuts/"_s + id, data);
        FilmCut cut;
        cut.id = id;
        cut.startSec = start;
        cut.endSec = end;
        cut.tags = tags;
        return cut;
    }

    KitTestWindow window{Brightness::dark, QSize(900, 800)};
    TransientMessageHost* messages = nullptr;
};

Game eaglesGame()
{
    Game g;
    g.id = u"g1"_s;
    g.teamId = u"T1"_s;
    g.opponent = u"Eagles"_s;
    return g;
}

} // namespace

// ---- Viewers ----

TEST_F(FilmSheetsTest, ViewersShowMembersFormerViewersAndTheCutBreakdown)
{
    // The player's 30 s and the departed viewer's 120 s make up the stored 150 s. "gone" has no
    // member behind its id, which is what makes it a former coach. With the two members that gives
    // 3 people, 2 of whom watched.
    seed(u"filmWatch/T1/summary/g1"_s,
         {{u"gameId"_s, u"g1"_s},
          {u"totalSeconds"_s, 150.0},
          {u"viewers"_s, QVariantMap{{uid("player"), QVariantMap{{u"secondsWatched"_s, 30.0}, {u"sessions"_s, 1},
                                                                   {u"cutsSeenIds"_s, QVariantList{u"c1"_s}},
                                                                   {u"lastWatchedAt"_s, timestampAt(QDateTime::currentMSecsSinceEpoch())}}},
                                      {u"gone"_s, QVariantMap{{u"secondsWatched"_s, 120.0}, {u"sessions"_s, 2},
                                                               {u"lastWatchedAt"_s, timestampAt(1000)}}}}}});
    seed(u"filmWatch/T1/summary/g1/cuts/c1"_s, {{u"cutId"_s, u"c1"_s}, {u"viewers"_s, QVariantMap{{uid("player"), 30.0}}}});
    const QList<FilmCut> cuts{storedCut(u"c1"_s, 0, 10), storedCut(u"c2"_s, 10, 20)};
    FilmWatchService watch(app());
    TeamService team(app());
    // The task is held, not awaited, so the test can work the sheet while the coroutine waits for
    // it to close.
    QCoro::Task<void> sheet = showGameViewersSheet(context(), cuts, watch, team, eaglesGame(), u"T1"_s);

    auto* bottom = waitFor<BottomSheet>(u"viewers-bottom-sheet"_s);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->snapFractions(), (QList<qreal>{0.4, 0.7, 0.95}));
    EXPECT_EQ(bottom->currentSnap(), 1);
    EXPECT_EQ(text(u"viewers-title"_s), u"Who watched · vs Eagles"_s);
    // Coach and player are members (the owner owns by the team document); "gone" watched and left.
    ASSERT_TRUE(waitUntil([&] { return text(u"viewers-summary"_s) == u"2 of 3 coaches watched · 2m 30s total"_s; }))
        << qPrintable(text(u"viewers-summary"_s));
    QWidget* former = waitFor(u"viewer-row-gone"_s);
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(former->findChild<QLabel*>(u"viewer-name"_s)->text(), u"Former coach"_s);
    const QImage formerAvatar = former->findChild<QWidget*>(u"viewer-avatar"_s)->grab().toImage();
    EXPECT_EQ(formerAvatar.pixelColor(formerAvatar.width() / 2, 4), QColor(0x42, 0x42, 0x42)) << "a dark grey disc";
    EXPECT_TRUE(former->isEnabled());
    QWidget* coach = find(u"viewer-row-"_s + uid("coach"));
    ASSERT_NE(coach, nullptr);
    EXPECT_FALSE(coach->isEnabled()) << "a member who never watched cannot be opened";
    EXPECT_EQ(coach->findChild<QLabel*>(u"viewer-subtitle"_s)->text(), u"Hasn't watched"_s);
    QWidget* player = find(u"viewer-row-"_s + uid("player"));
    EXPECT_EQ(player->findChild<QLabel*>(u"viewer-subtitle"_s)->text(), u"Last watched just now · 1 cut · 1 session"_s);

    QTest::mouseClick(coach, Qt::LeftButton);
    // `find`, not `waitFor`: waiting for a sheet that must not open would itself record a failure.
    EXPECT_EQ(find(u"cut-breakdown-sheet"_s), nullptr);
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(waitFor(u"cut-breakdown-sheet"_s), nullptr);
    // c1 has the player's 30 s on record and c2 has no watch data, hence 1 of 2.
    EXPECT_TRUE(waitUntil([&] { return text(u"breakdown-summary"_s) == u"30s total · 1 of 2 cuts seen"_s; }))
        << qPrintable(text(u"breakdown-summary"_s));
    EXPECT_NE(find(u"breakdown-row-c1"_s)->findChild<QLabel*>(u"breakdown-seen"_s), nullptr);
    EXPECT_NE(find(u"breakdown-row-c2"_s)->findChild<QLabel*>(u"breakdown-unseen"_s), nullptr);
}

TEST_F(FilmSheetsTest, TheBreakdownOfAGameWithoutCutsSaysSo)
{
    seed(u"filmWatch/T1/summary/g1"_s,
         {{u"totalSeconds"_s, 40.0},
          {u"viewers"_s, QVariantMap{{uid("player"), QVariantMap{{u"secondsWatched"_s, 40.0}, {u"sessions"_s, 1}}}}}});
    FilmWatchService watch(app());
    TeamService team(app());
    QCoro::Task<void> sheet = showGameViewersSheet(context(), {}, watch, team, eaglesGame(), u"T1"_s);
    QWidget* player = waitFor(u"viewer-row-"_s + uid("player"));
    // A member without watch time has a disabled row, so the click waits until the summary has
    // reached it.
    ASSERT_TRUE(waitUntil([&] { return player->isEnabled(); }));
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(waitFor(u"cut-breakdown-sheet"_s), nullptr);
    EXPECT_EQ(text(u"breakdown-note"_s), u"This game has no cuts yet."_s);
    EXPECT_EQ(text(u"breakdown-summary"_s), u"40s total · 0 of 0 cuts seen"_s);
}

// ---- Add to tape ----

TEST_F(FilmSheetsTest, ABlankTitleMakesNewTapeAndTheSheetAnswersItsId)
{
    FilmTapesService tapes(app());
    QCoro::Task<std::optional<QString>> sheet = showAddToTapeSheet(context(), {u"c1"_s, u"c2"_s}, tapes, u"T1"_s);
    waitFor(u"add-to-tape-sheet"_s);
    EXPECT_EQ(text(u"add-to-tape-title"_s), u"Add 2 cuts to a tape"_s);
    EXPECT_EQ(text(u"add-to-tape-none"_s), u"No tapes yet."_s);
    type(u"add-to-tape-title-field"_s, u"   "_s);
    click(u"add-to-tape-new"_s);
    // There are two layers of optional: the outer one comes from `runTask`, the inner is the
    // sheet's own answer, which is empty when the sheet was dismissed. Both are tested before the
    // double dereference.
    const auto answered = testing_support::runTask(std::move(sheet));
    ASSERT_TRUE(answered && *answered);
    const QVariantMap stored = read(u"filmTapes/"_s + **answered);
    // Three spaces count as no title, so the default name is stored, not the blanks.
    EXPECT_EQ(stored.value(u"title"_s).toString(), u"New tape"_s);
    EXPECT_EQ(stored.value(u"cutIds"_s).toStringList(), (QStringList{u"c1"_s, u"c2"_s}));
}

TEST_F(FilmSheetsTest, DismissingDuringAWriteAnswersNoneAndTheWriteLands)
{
    FilmTapesService tapes(app());
    const QString tapeId = run(tapes.createTape(u"T1"_s, u"Red zone"_s, {u"c1"_s}));
    QCoro::Task<std::optional<QString>> sheet = showAddToTapeSheet(context(), {u"c9"_s}, tapes, u"T1"_s);
    click(u"add-to-tape-row-"_s + tapeId);
    // Checked straight after the click, with no wait between: the busy state has to be set before
    // the write completes. It also disables the new-tape button, so no second write can start from
    // there.
    EXPECT_TRUE(find<AddToTapeSheet>(u"add-to-tape-sheet"_s)->isBusy());
    EXPECT_FALSE(find(u"add-to-tape-new"_s)->isEnabled());
    find<BottomSheet>(u"add-to-tape-bottom-sheet"_s)->finish();
    const auto answered = testing_support::runTask(std::move(sheet));
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, std::nullopt);
    // Closing the sheet does not undo or stop the write: c9 still joins the tape, and no error
    // message shows.
    EXPECT_TRUE(waitUntil([&] { return read(u"filmTapes/"_s + tapeId).value(u"cutIds"_s).toStringList().contains(u"c9"_s); }));
    EXPECT_FALSE(messages->isShowingMessage());
}

TEST_F(FilmSheetsTest, AFailedAddKeepsTheSheetOpenWithTheError)
{
    FilmTapesService tapes(app());
    const QString tapeId = run(tapes.createTape(u"T1"_s, u"Red zone"_s, {u"c1"_s}));
    QCoro::Task<std::optional<QString>> sheet = showAddToTapeSheet(context(), {u"c9"_s}, tapes, u"T1"_s);
    // The row has to be listed before signing out, so that the click below meets a refused write
    // and not a missing row.
    waitFor(u"add-to-tape-row-"_s + tapeId);
    // Signed out meanwhile: the database refuses the write.
    signOut();
    click(u"add-to-tape-row-"_s + tapeId);
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_TRUE(messages->currentText().startsWith(u"Couldn't add to the tape: "_s)) << qPrintable(messages->currentText());
    EXPECT_GT(messages->currentText().size(), QString(u"Couldn't add to the tape: "_s).size());
    auto* content = find<AddToTapeSheet>(u"add-to-tape-sheet"_s);
    ASSERT_NE(content, nullptr) << "the sheet stays open";
    // Busy must be cleared after a failure too, or the sheet would stay open with its buttons
    // disabled.
    EXPECT_FALSE(content->isBusy());
    EXPECT_TRUE(find(u"add-to-tape-new"_s)->isEnabled());
}

TEST_F(FilmSheetsTest, AFailedNewTapeKeepsTheTitleAndSaysWhy)
{
    FilmTapesService tapes(app());
    QCoro::Task<std::optional<QString>> sheet = showAddToTapeSheet(context(), {u"c1"_s}, tapes, u"T1"_s);
    type(u"add-to-tape-title-field"_s, u"Goal line"_s);
    // The title is typed first, so the failing write has something to lose.
    signOut();
    click(u"add-to-tape-new"_s);
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Couldn't create the tape: not signed in"_s);
    EXPECT_EQ(find<AppTextField>(u"add-to-tape-title-field"_s)->text(), u"Goal line"_s);
    EXPECT_FALSE(find<AddToTapeSheet>(u"add-to-tape-sheet"_s)->isBusy());
    EXPECT_EQ(count(u"filmTapes"_s), 0);
}

// ---- Trim ----

TEST_F(FilmSheetsTest, TrimSaveFollowsWhetherTheRangeDiffersAndCancelWritesNothing)
{
    // The sheet opens with Save disabled because its range still equals this one.
    const FilmCut cut = storedCut(u"c1"_s, 10.1, 14.7);
    QStringList previews;
    QList<std::pair<double, double>> saved;
    TrimSheet::Callbacks callbacks;
    callbacks.onPreviewStart = [&](double s) { previews.append(u"start %1"_s.arg(s)); };
    callbacks.onPreviewEnd = [&](double s, double e) { previews.append(u"end %1 %2"_s.arg(s).arg(e)); };
    callbacks.onSave = [&saved](double s, double e) -> QCoro::Task<void> {
        saved.append({s, e});
        co_return;
    };
    QCoro::Task<void> sheet = showTrimSheet(context(), cut, 3, 100.0, callbacks);
    waitFor(u"trim-sheet"_s);
    EXPECT_EQ(text(u"trim-title"_s), u"Trim · Play 3"_s);
    EXPECT_EQ(text(u"trim-start-value"_s), u"0:10.1"_s);
    EXPECT_EQ(text(u"trim-length"_s), u"4.6 s"_s);
    EXPECT_FALSE(find(u"trim-save"_s)->isEnabled());
    // The steps build on each other, so their order matters. A click moves one end by half a
    // second: the start goes 10.1, 10.6, 11.1, 10.6, 10.1, and back at 10.1 Save goes off again.
    // The end then goes 14.7, 14.2, 14.7 with the same result. Save therefore depends on the range
    // itself, not on whether something was clicked.
    const struct {
        QString key;
        bool saveEnabled;
    } steps[] = {
        {u"trim-start-plus"_s, true}, {u"trim-start-plus"_s, true}, {u"trim-start-minus"_s, true},
        {u"trim-start-minus"_s, false}, {u"trim-end-minus"_s, true}, {u"trim-end-plus"_s, false},
    };
    for (const auto& step : steps) {
        click(step.key);
        EXPECT_EQ(find(u"trim-save"_s)->isEnabled(), step.saveEnabled) << qPrintable(step.key);
    }
    EXPECT_EQ(previews.size(), 6);
    click(u"trim-cancel"_s);
    // Cancel has to finish the task too; otherwise a caller awaiting the sheet would hang.
    EXPECT_TRUE(testing_support::runTask(std::move(sheet)));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"startSec"_s).toDouble(), 10.1);
}

TEST_F(FilmSheetsTest, TrimSavesWholeMillisecondsThroughTheCutsServiceAndShowsAFailure)
{
    const FilmCut cut = storedCut(u"c1"_s, 10.1, 14.7);
    FilmCutsService cuts(app());
    TrimSheet::Callbacks callbacks;
    // A capturing lambda coroutine reads its captures from the lambda object, not from its own
    // frame, so `cuts` and the lambda both have to live until the awaited write ends.
    callbacks.onSave = [&cuts](double s, double e) -> QCoro::Task<void> {
        FilmCutsService::CutUpdate update;
        update.startSec = s;
        update.endSec = e;
        // A failure of the write passes out through this await to the sheet, which turns it into
        // the message.
        co_await cuts.updateCut(u"c1"_s, update);
    };
    QCoro::Task<void> sheet = showTrimSheet(context(), cut, 1, 100.0, callbacks);
    click(u"trim-start-plus"_s);
    click(u"trim-end-plus"_s);
    // Signed out, the write fails: the sheet stays with its range and says why.
    signOut();
    click(u"trim-save"_s);
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Couldn't save: not signed in"_s);
    auto* content = find<TrimSheet>(u"trim-sheet"_s);
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->isSaving());
    // 10.1 plus one half-second step: the edited range outlives the failure, so Save can be tried
    // again as it stands.
    EXPECT_EQ(text(u"trim-start-value"_s), u"0:10.6"_s);
    EXPECT_TRUE(find(u"trim-save"_s)->isEnabled());

    signInAs("coach");
    click(u"trim-save"_s);
    EXPECT_TRUE(testing_support::runTask(std::move(sheet)));
    const QVariantMap stored = read(u"filmCuts/c1"_s);
    // Compared exactly, so a sum with stray digits would fail; 10.6 times 1000 must come out as
    // the whole number 10600.
    EXPECT_EQ(stored.value(u"startSec"_s).toDouble(), 10.6);
    EXPECT_EQ(stored.value(u"endSec"_s).toDouble(), 15.2);
    EXPECT_EQ(stored.value(u"startSec"_s).toDouble() * 1000, std::round(stored.value(u"startSec"_s).toDouble() * 1000));
}

// ---- Tags ----

TEST_F(FilmSheetsTest, TagsHideTheDownTagsAndWriteThemBack)
{
    FilmCutsService cuts(app());
    run(cuts.ensureSystemTags(u"T1"_s));
    // One hidden tag and one visible, so the save below can show that the first is carried through
    // while the second is removed.
    const FilmCut cut = storedCut(u"c1"_s, 0, 5, {u"down_2"_s, u"red_zone"_s});
    QCoro::Task<void> sheet = showTagsSheet(context(), cut, 2, u"T1"_s, cuts);
    auto* redZone = waitFor<AppChip>(u"play-sheet-tag-red_zone"_s);
    ASSERT_NE(redZone, nullptr);
    EXPECT_TRUE(redZone->isChecked());
    EXPECT_EQ(find(u"play-sheet-tag-down_2"_s), nullptr);
    // Not a numbered down, yet hidden along with the down tags.
    EXPECT_EQ(find(u"play-sheet-tag-first_down_gained"_s), nullptr);
    EXPECT_NE(find(u"play-sheet-tag-flag"_s), nullptr);
    EXPECT_EQ(text(u"tags-title"_s), u"Tags · Play 2"_s);

    // A blank new tag only closes the field.
    click(u"play-sheet-new-tag"_s);
    EXPECT_TRUE(find<TagsSheet>(u"tags-sheet"_s)->isAdding());
    type(u"play-sheet-new-tag-field"_s, u"  "_s);
    QTest::keyClick(find<AppTextField>(u"play-sheet-new-tag-field"_s)->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !find<TagsSheet>(u"tags-sheet"_s)->isAdding(); }));

    // Deselecting every chip writes the hidden down tag only.
    click(u"play-sheet-tag-red_zone"_s);
    click(u"play-sheet-save"_s);
    EXPECT_TRUE(testing_support::runTask(std::move(sheet)));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"tags"_s).toStringList(), QStringList{u"down_2"_s});
}

// The chips stand side by side without overlapping, inside the sheet and clear of Save, from the
// moment they show and again when the team's tags change while the sheet is open, before anything
// is clicked.
TEST_F(FilmSheetsTest, TagChipsStayLaidOutWhenTheTagsArriveWhileTheSheetIsOpen)
{
    FilmCutsService cuts(app());
    run(cuts.ensureSystemTags(u"T1"_s));
    // With "new tag" these four make five chips, which leaves two system tags in the count of 7
    // below.
    for (const QString& label : {u"Blitz"_s, u"Trips right"_s, u"Screen"_s, u"Counter"_s}) {
        run(cuts.addCustomTag(u"T1"_s, label));
    }
    const FilmCut cut = storedCut(u"c1"_s, 0, 5);
    QCoro::Task<void> sheet = showTagsSheet(context(), cut, 1, u"T1"_s, cuts);
    auto* content = waitFor<TagsSheet>(u"tags-sheet"_s);
    ASSERT_NE(content, nullptr);
    QWidget* save = find(u"play-sheet-save"_s);
    ASSERT_NE(save, nullptr);
    // Waits for the given number of chips, then measures each one against the sheet, Save and the
    // chips after it.
    const auto expectLaidOut = [&](int chipCount) {
        ASSERT_TRUE(waitUntil([&] { return content->findChildren<AppChip*>().size() == chipCount && content->isVisible(); }));
        // Having the chips is not enough: pending layout work has to run before their positions
        // mean anything.
        testing_support::runUntilIdle();
        QList<AppChip*> chips;
        for (AppChip* chip : content->findChildren<AppChip*>()) {
            if (chip->isVisible()) {
                chips.append(chip);
            }
        }
        ASSERT_EQ(chips.size(), chipCount);
        // Chips and Save may have different parents, so positions are mapped into the sheet's
        // coordinates before they are compared.
        const QRect saveArea(save->mapTo(content, QPoint(0, 0)), save->size());
        for (int i = 0; i < chips.size(); ++i) {
            const QRect placed(chips.at(i)->mapTo(content, QPoint(0, 0)), chips.at(i)->size());
            const std::string label = chips.at(i)->text().toStdString();
            EXPECT_TRUE(content->rect().contains(placed)) << label << " lies outside the sheet";
            // A chip squeezed or stretched by the layout would differ from its own size hint.
            EXPECT_EQ(chips.at(i)->size(), chips.at(i)->sizeHint()) << label;
            EXPECT_FALSE(placed.intersects(saveArea)) << label << " overlaps Save";
            // Starting at i + 1 compares each pair once and keeps a chip from being compared with
            // itself.
            for (int j = i + 1; j < chips.size(); ++j) {
                const QRect other(chips.at(j)->mapTo(content, QPoint(0, 0)), chips.at(j)->size());
                EXPECT_FALSE(placed.intersects(other)) << label << " overlaps " << chips.at(j)->text().toStdString();
            }
        }
    };
    // The system tags shown (the down tags hidden), the custom ones, and "new tag".
    expectLaidOut(7);

    // Another coach adds tags while the sheet is open: the list arrives anew.
    FilmCutsService otherCoach(app());
    // These go through a second service on the same app, so the sheet, which was given `cuts`, has
    // to learn of them from the database.
    for (const QString& label : {u"Play action"_s, u"Cover 2"_s, u"Goal line"_s, u"Two minute"_s}) {
        run(otherCoach.addCustomTag(u"T1"_s, label));
    }
    expectLaidOut(11);
}

TEST_F(FilmSheetsTest, ANewTagIsChosenAndAFailedSaveKeepsTheChoices)
{
    FilmCutsService cuts(app());
    run(cuts.ensureSystemTags(u"T1"_s));
    const FilmCut cut = storedCut(u"c1"_s, 0, 5, {u"down_2"_s});
    QCoro::Task<void> sheet = showTagsSheet(context(), cut, 1, u"T1"_s, cuts);
    waitFor(u"play-sheet-tag-flag"_s);
    click(u"play-sheet-tag-flag"_s);
    click(u"play-sheet-new-tag"_s);
    // The spaces around the name are trimmed, as the chip's text below shows.
    type(u"play-sheet-new-tag-field"_s, u" Blitz "_s);
    QTest::keyClick(find<AppTextField>(u"play-sheet-new-tag-field"_s)->lineEdit(), Qt::Key_Return);
    auto* content = find<TagsSheet>(u"tags-sheet"_s);
    // Three are chosen: the hidden down_2 from the cut, flag, and the new tag, which joins once it
    // has been created.
    ASSERT_TRUE(waitUntil([&] { return content->chosenTags().size() == 3; }));
    // The new tag's id is not known beforehand. A new choice goes to the end, so the last one is
    // it, and the key of its chip is built from it.
    const QString blitz = content->chosenTags().last();
    auto* chip = waitFor<AppChip>(u"play-sheet-tag-"_s + blitz);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), u"Blitz"_s);
    EXPECT_TRUE(chip->isChecked()) << "the new tag shows chosen";

    signOut();
    click(u"play-sheet-save"_s);
    ASSERT_TRUE(waitUntil([&] { return messages->isShowingMessage(); }));
    EXPECT_EQ(messages->currentText(), u"Couldn't save: not signed in"_s);
    // The same pointer as before, so the sheet was not closed and opened again with fresh choices.
    ASSERT_EQ(find<TagsSheet>(u"tags-sheet"_s), content) << "the sheet stays";
    EXPECT_EQ(content->chosenTags(), (QStringList{u"down_2"_s, u"flag"_s, blitz}));
    EXPECT_FALSE(content->isSaving());
    EXPECT_TRUE(find(u"play-sheet-save"_s)->isEnabled());
    // The failed save left the stored tags untouched; flag and Blitz are so far chosen only in the
    // sheet.
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"tags"_s).toStringList(), QStringList{u"down_2"_s});

    signInAs("coach");
    // The retry sends the kept choices without choosing them again, and the hidden tag stays
    // first.
    click(u"play-sheet-save"_s);
    EXPECT_TRUE(testing_support::runTask(std::move(sheet)));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"tags"_s).toStringList(), (QStringList{u"down_2"_s, u"flag"_s, blitz}));
}
