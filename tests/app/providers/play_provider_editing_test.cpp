/*
 * Checks the editing rules of the provider: which changes record an undo step, mark the play as
 * unsaved, notify listeners or reach the stored list. An edit changes the open play, and its undo
 * step is a JSON snapshot of the play before that edit. The library holds a separate copy, which
 * is written by a save and, outside game mode, by the undo of a stored flag play and by tackle
 * field settings. Storage writes finish later, so the tests wait for a write to arrive, or run
 * until idle before they claim that none happened.
 */
#include <tests/app/providers/play_editing_fixture.h>

#include <QJsonDocument>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Reads a snapshot back as the undo does.
std::optional<Play> readSnapshot(const QString& text, const platform::Clock& clock)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse gives a null document, which is not an object either, so both cases
    // end here.
    if (!document.isObject()) {
        return std::nullopt;
    }
    JsonReadResult<Play> play = Play::fromJson(document.object(), clock);
    // The result is checked before its value is moved out, since a failed read has no play to
    // give.
    return play.ok() ? std::optional<Play>(std::move(play).value()) : std::nullopt;
}

using SegmentTips = QList<std::optional<LineTip>>;

} // namespace

// ---- Undo and redo ----

TEST_F(PlayEditingTest, TheUndoStackKeepsTheFiftyNewestStates)
{
    // A new formation starts without players, so the player count tells which recorded state is
    // showing.
    provider->editor().createNewFormation();
    ASSERT_TRUE(open().players.isEmpty());
    // 51 additions record 51 earlier states, with 0 to 50 players. The limit of 50 pushes out the
    // oldest one, the empty play.
    for (int i = 0; i < 51; ++i) {
        provider->addPlayer({0.01 * i, 0.5});
    }
    EXPECT_EQ(provider->undoStack().size(), 50);
    for (int i = 0; i < 50; ++i) {
        provider->undo();
    }
    // The state before the first addition is gone.
    EXPECT_EQ(open().players.size(), 1);
    EXPECT_FALSE(provider->canUndo());
    // Start counting afresh, so that the undo on an empty stack can be shown to notify nobody.
    changes->clear();
    provider->undo();
    EXPECT_EQ(open().players.size(), 1);
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(provider->redoStack().size(), 50);

    // One redo moves a state back, leaving 1 to undo and 49 to redo. The addition that follows is
    // a new branch and must empty the redo stack.
    provider->redo();
    EXPECT_EQ(open().players.size(), 2);
    EXPECT_TRUE(provider->canRedo());
    provider->addPlayer({0.9, 0.9});
    EXPECT_FALSE(provider->canRedo());
    EXPECT_LE(provider->undoStack().size() + provider->redoStack().size(), 50);
}

TEST_F(PlayEditingTest, UndoRestoresTheRecordedPlayAndRedoReturns)
{
    openSample();
    const QByteArray before = open().toJsonText();
    provider->selectPlayer(u"p1"_s);
    provider->deletePlayer(u"p1"_s);
    const QByteArray after = open().toJsonText();
    EXPECT_TRUE(provider->hasUnsavedChanges());

    // Select something just before the undo: the restored play may lack the selected element, so
    // undo drops the selection.
    provider->selectText(u"t1"_s);
    provider->undo();
    EXPECT_EQ(open().toJsonText().toStdString(), before.toStdString());
    EXPECT_FALSE(provider->selectedTextId().has_value());
    // Going back to the recorded play does not clear the unsaved mark; undo counts as a change
    // itself.
    EXPECT_TRUE(provider->hasUnsavedChanges());
    provider->redo();
    EXPECT_EQ(open().toJsonText(), after);
}

TEST_F(PlayEditingTest, UndoOfAStoredFlagPlayWritesThroughOutsideGameMode)
{
    provider->editor().loadPlay(samplePlay());
    run(provider->saveCurrentPlay());
    provider->clearRoutes();
    // Forget the write made by the save, so that the single write awaited below can come only from
    // the undo.
    stored().clearWrites();

    provider->undo();
    ASSERT_TRUE(testing_support::waitUntil([&] { return stored().writes().size() == 1; }));
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).routes.size(), 3);
    EXPECT_EQ(storedArray(u"plays"_s).at(0).toObject().value(u"routes"_s).toArray().size(), 3);
    // The stored list holds its own copy.
    provider->addPlayer({0.5, 0.9});
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).players.size(), 2);

    // A write that fails is logged; the editor goes on with the restored play.
    testing_support::LogCapture log;
    stored().setFailWrites(u"plays"_s, true);
    // Undoes the addition, which brings the open play back to two players even though the write
    // fails.
    provider->undo();
    EXPECT_TRUE(testing_support::waitUntil([&] { return log.contains(u"[PlayProvider] Error saving plays: "_s); }));
    EXPECT_EQ(open().players.size(), 2);
}

TEST_F(PlayEditingTest, UndoOfATackleOrUnsavedPlayChangesOnlyTheOpenPlay)
{
    provider->editor().loadTacklePlay(samplePlay(u"tackle"_s));
    run(provider->saveCurrentPlay());
    stored().clearWrites();

    // First an unsaved play, which has no entry in the list to write through to, then the stored
    // tackle play.
    provider->editor().createNewPlay();
    provider->clearRoutes();
    provider->undo();
    provider->editor().loadTacklePlay(provider->library(AppMode::tackle).items().at(0));
    provider->clearRoutes();
    provider->undo();
    provider->redo();
    // Let pending work finish first; otherwise the check for no writes could pass just because a
    // write had not happened yet.
    testing_support::runUntilIdle();
    EXPECT_TRUE(open().routes.isEmpty());
    EXPECT_TRUE(stored().writes().isEmpty());
    EXPECT_EQ(provider->library(AppMode::tackle).items().at(0).routes.size(), 3);
}

// The same undo writes through when the flag play is open in the normal editor, so game mode is
// what must hold it back. Ending on a redo leaves the open play without routes, which makes a leak
// into the list visible.
TEST_F(PlayEditingTest, GameModeUndoAndRedoNeverReachTheStoredList)
{
    provider->editor().loadPlay(samplePlay());
    run(provider->saveCurrentPlay());
    stored().clearWrites();

    provider->loadPlayForGame(provider->library(AppMode::flag).items().at(0));
    provider->clearRoutes();
    provider->undo();
    provider->redo();
    testing_support::runUntilIdle();

    EXPECT_TRUE(open().routes.isEmpty());
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).routes.size(), 3);
    EXPECT_TRUE(stored().writes().isEmpty());
    EXPECT_EQ(storedArray(u"plays"_s).at(0).toObject().value(u"routes"_s).toArray().size(), 3);
}

TEST_F(PlayEditingTest, GameModeFieldSettingsNeverStoreTheGameEdits)
{
    provider->editor().loadTacklePlay(samplePlay(u"tackle"_s));
    run(provider->saveCurrentPlay());
    stored().clearWrites();

    provider->loadPlayForGame(provider->library(AppMode::tackle).items().at(0));
    // Clear the routes before changing the settings: writing the whole open play through would
    // then store a play with no routes.
    provider->clearRoutes();
    provider->changeEndZoneEnabled(true);
    provider->changeFieldLevel(FieldLevel::nfl);
    testing_support::runUntilIdle();

    EXPECT_TRUE(open().endZoneEnabled);
    EXPECT_EQ(open().fieldLevel, FieldLevel::nfl);
    // The three routes in the list show that the game edit did not travel along with the field
    // settings.
    EXPECT_EQ(provider->library(AppMode::tackle).items().at(0).routes.size(), 3);
    EXPECT_TRUE(stored().writes().isEmpty());
    EXPECT_EQ(storedArray(u"tacklePlays"_s).at(0).toObject().value(u"routes"_s).toArray().size(), 3);
}

TEST_F(PlayEditingTest, GameModeOpensEachPlayInItsOwnPlaybookMode)
{
    // The mark on the play itself selects the mode, so it is set by hand here.
    Play tacklePlay = samplePlay(u"tackle"_s);
    tacklePlay.isTackle = true;
    const Play flagPlay = samplePlay(u"flag"_s);
    const struct {
        const char* name;
        Play openedBefore;
        Play openedForGame;
        bool tackle;
    } cases[] = {
        {"flag play after a tackle play", tacklePlay, flagPlay, false},
        {"tackle play after a flag play", flagPlay, tacklePlay, true},
        {"tackle play after a tackle play", tacklePlay, tacklePlay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a play first to put the provider into a known mode, so that a mode left over from
        // it would show in the checks below.
        if (c.openedBefore.isTackle) {
            provider->editor().loadTacklePlay(c.openedBefore);
        } else {
            provider->editor().loadPlay(c.openedBefore);
        }
        provider->loadPlayForGame(c.openedForGame);
        EXPECT_EQ(provider->editorMode(), EditorMode::game);
        EXPECT_EQ(provider->isTackleMode(), c.tackle);
        EXPECT_EQ(open().id, c.openedForGame.id);
    }
}

TEST_F(PlayEditingTest, EverySnapshotReadsBackAndNoNonFinitePositionReachesThePlay)
{
    openSample();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers NaN and both infinities, in x alone, in y alone and in both, so checking a single
    // coordinate is not enough.
    const QList<QPointF> bad = {{nan, 0.5}, {0.5, inf}, {-inf, nan}};
    // What a canvas of no size would report (pixels divided by a zero width).
    for (const QPointF& point : bad) {
        provider->addPlayer(point);
        provider->addTextLabel(point, u"X"_s);
        provider->addDefenseShape(point);
        provider->updatePlayerPosition(u"p1"_s, point);
        provider->updateTextPosition(u"t1"_s, point);
        provider->updateDefensePosition(u"d1"_s, point);
        provider->startDrawing(point);
        provider->startBoxSelection(point);
        // The coordinates serve as width and height here, so the first two points each pair one
        // bad size with a good one.
        provider->updateZoneDimensions(u"d1"_s, point.x(), point.y());
    }
    // A bad point in the middle of a good stroke is skipped and does not end the stroke, which
    // still has two points to store.
    provider->startDrawing({0.2, 0.2});
    provider->addDrawingPoint({nan, nan});
    provider->addDrawingPoint({0.3, 0.2});
    provider->endDrawing();
    provider->togglePlayerSelection(u"p1"_s);
    provider->toggleTextSelection(u"t1"_s);
    provider->startGroupDrag({0.2, 0.6});
    // The bad move is ignored and the drag goes on, so the next finite move still counts.
    provider->updateGroupDrag({inf, 0.6});
    provider->updateGroupDrag({0.3, 0.6});
    provider->endGroupDrag();
    provider->flipPlayHorizontally();
    provider->stampDefense(samplePlay(u"defense"_s));

    EXPECT_TRUE(allFinite(open()));
    // The two sample players plus the two stamped ones; the additions at bad positions left none.
    EXPECT_EQ(open().players.size(), 4);
    // Four edits remain: the stroke, the group drag, the flip and the stamp. The rejected calls
    // must not record a step.
    ASSERT_EQ(provider->undoStack().size(), 4);
    for (const QString& snapshot : provider->undoStack()) {
        // This searches the raw text, so no name or id in the sample may contain these letters; a
        // label such as "Info" would fail the check.
        EXPECT_FALSE(snapshot.contains(u"nan"_s, Qt::CaseInsensitive) || snapshot.contains(u"inf"_s, Qt::CaseInsensitive));
        const std::optional<Play> play = readSnapshot(snapshot, clock);
        // Stops the test before the empty optional is dereferenced below.
        ASSERT_TRUE(play.has_value());
        EXPECT_TRUE(allFinite(*play));
    }
}

// ---- Tool and current styles ----

TEST_F(PlayEditingTest, OnlyTheSelectToolKeepsTheSelection)
{
    openSample();
    for (const EditorTool tool : {EditorTool::select, EditorTool::addPlayer, EditorTool::drawRoute, EditorTool::addText,
                                  EditorTool::addDefense, EditorTool::eraser}) {
        // Select again in each pass, since the tool of the previous pass may have dropped the
        // selection.
        provider->selectRoute(u"r1"_s);
        provider->togglePlayerSelection(u"p2"_s);
        provider->setTool(tool);
        const bool kept = tool == EditorTool::select;
        EXPECT_EQ(provider->currentTool(), tool);
        EXPECT_EQ(provider->selectedRouteId().has_value(), kept) << enumName(tool).data();
        // The expectation is inverted: the list is empty exactly when the tool does not keep the
        // selection.
        EXPECT_EQ(provider->multiSelectedPlayerIds().isEmpty(), !kept) << enumName(tool).data();
    }
}

TEST_F(PlayEditingTest, TheSelectedColorRecoloursTheSelectionButNotALabel)
{
    openSample();
    const QColor red = QColor::fromRgba(0xFFFF0000);
    provider->selectText(u"t1"_s);
    provider->setSelectedColor(red);
    EXPECT_EQ(provider->selectedColor(), red);
    // With a label selected, the setter changes only the current color for new elements, so there
    // is nothing to undo or save.
    EXPECT_FALSE(provider->canUndo());
    EXPECT_FALSE(provider->hasUnsavedChanges());
    EXPECT_EQ(open().textLabels.at(0).color, QColor::fromRgba(0xFF222222));

    provider->selectDefense(u"d1"_s);
    // Red is already the current color, so the setter must not return early on an equal value; the
    // newly selected shape still needs it.
    provider->setSelectedColor(red);
    EXPECT_EQ(open().defenseShapes.at(0).color, red);
    EXPECT_EQ(provider->undoStack().size(), 1);
}

TEST_F(PlayEditingTest, LineStyleAndTipApplyToTheSelectedRoute)
{
    openSample();
    provider->selectRoute(u"r1"_s);
    // Gives the route a per-segment tip list first, so that the later change of the whole route's
    // tip has a list to keep in step.
    provider->updateSegmentTip(0, LineTip::block);
    provider->setSelectedLineStyle(LineStyle::dashed);
    EXPECT_EQ(open().routes.at(0).lineStyle, LineStyle::dashed);
    EXPECT_FALSE(open().routes.at(0).segmentStyles.has_value());

    provider->setSelectedLineTip(LineTip::none);
    const PlayRoute& route = open().routes.at(0);
    EXPECT_EQ(route.lineTip, LineTip::none);
    // The route's tip belongs to its last segment, so only that entry changes. LineTip::none is
    // held there as an empty optional, and the block on segment 0 survives.
    EXPECT_EQ(route.segmentTips, SegmentTips({LineTip::block, std::nullopt}));
    EXPECT_EQ(provider->undoStack().size(), 3);
}

// ---- Elements ----

TEST_F(PlayEditingTest, NewElementsTakeTheCurrentStyles)
{
    openSample();
    const QColor green = QColor::fromRgba(0xFF00AA00);
    provider->setSelectedColor(green);
    provider->setSelectedShapeType(ShapeType::zone);
    provider->addPlayer({0.4, 0.5});
    provider->addTextLabel({0.6, 0.1}, u"PA"_s);
    provider->addDefenseShape({0.5, 0.2});
    provider->setSelectedShapeType(ShapeType::x);
    provider->addDefenseShape({0.6, 0.2});

    const Player& added = open().players.last();
    EXPECT_EQ(added.position, QPointF(0.4, 0.5));
    EXPECT_EQ(added.color, green);
    EXPECT_EQ(added.playerPosition, PlayerPosition::receiver);
    EXPECT_EQ(open().textLabels.last().text, u"PA"_s);
    EXPECT_EQ(open().textLabels.last().fontSize, 16.0);
    // Index 0 is the sample's own shape, so the new ones follow at 1 and 2. Only the zone gets a
    // default size.
    const DefenseShape& zone = open().defenseShapes.at(1);
    EXPECT_EQ(zone.shapeType, ShapeType::zone);
    EXPECT_EQ(zone.zoneWidth, std::optional(100.0));
    EXPECT_EQ(zone.zoneHeight, std::optional(80.0));
    EXPECT_FALSE(open().defenseShapes.at(2).zoneWidth.has_value());
    // Four additions give four steps; choosing a color or shape type records nothing.
    EXPECT_EQ(provider->undoStack().size(), 4);
    EXPECT_NE(added.id, open().textLabels.last().id);
}

TEST_F(PlayEditingTest, DeletingAPlayerTakesItsRoutesButNeverUnattachedOnes)
{
    openSample();
    provider->selectPlayer(u"p1"_s);
    provider->deletePlayer(u"p1"_s);
    EXPECT_EQ(ids(open().players), QStringList{u"p2"_s});
    EXPECT_EQ(ids(open().routes), (QStringList{u"r2"_s, u"r0"_s}));
    EXPECT_FALSE(provider->selectedPlayerId().has_value());

    // Routes without a player hold an empty player id, so matching an empty id against them would
    // delete them all.
    provider->deletePlayer(QString());
    EXPECT_EQ(ids(open().routes), (QStringList{u"r2"_s, u"r0"_s}));
}

// These changes notify and mark the play as unsaved but record no step, which keeps, for instance,
// each move of a drag off the undo stack.
TEST_F(PlayEditingTest, UserChangesWithoutUndoStepStillMarkThePlayChanged)
{
    struct Case {
        const char* name;
        std::function<void(PlayProvider&)> change;
    };
    const Case cases[] = {
        {"drag a player", [](PlayProvider& p) { p.updatePlayerPosition(u"p1"_s, {0.25, 0.65}); }},
        {"drag a label", [](PlayProvider& p) { p.updateTextPosition(u"t1"_s, {0.15, 0.1}); }},
        {"drag a shape", [](PlayProvider& p) { p.updateDefensePosition(u"d1"_s, {0.55, 0.3}); }},
        {"edit a label", [](PlayProvider& p) { p.updatePlayerLabel(u"p1"_s, u"X"_s); }},
        {"shade", [](PlayProvider& p) { p.updatePlayerShade(u"p1"_s, PlayerShade::left); }},
        {"segment style",
         [](PlayProvider& p) {
             // Segment changes take only an index and act on the selected route, so a route has to
             // be selected first.
             p.selectRoute(u"r1"_s);
             p.updateSegmentStyle(1, LineStyle::squiggly);
         }},
    };
    for (const Case& c : cases) {
        // Reopening resets the unsaved mark, the undo stack and the notification count, so no case
        // passes on the strength of the one before.
        openSample();
        c.change(*provider);
        EXPECT_TRUE(provider->hasUnsavedChanges()) << c.name;
        EXPECT_FALSE(provider->canUndo()) << c.name;
        EXPECT_GE(changes->count(), 1) << c.name;
    }
    // A change aimed at nothing marks nothing.
    openSample();
    provider->updatePlayerPosition(u"missing"_s, {0.5, 0.5});
    provider->updatePlayerLabel(u"missing"_s, u"X"_s);
    EXPECT_FALSE(provider->hasUnsavedChanges());
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(PlayEditingTest, SegmentStyleHasNoUndoStepOfItsOwn)
{
    openSample();
    provider->addPlayer({0.9, 0.9});
    provider->selectRoute(u"r1"_s);
    provider->updateSegmentStyle(1, LineStyle::dashed);
    // The first segment change creates the list and fills the other entry with the route's own
    // style, here solid.
    EXPECT_EQ(open().routes.at(0).segmentStyles, QList<LineStyle>({LineStyle::solid, LineStyle::dashed}));
    // The only snapshot dates from before the player was added, so this undo takes back the
    // segment style along with the player.
    provider->undo();
    EXPECT_EQ(open().players.size(), 2);
    EXPECT_FALSE(open().routes.at(0).segmentStyles.has_value());
}

TEST_F(PlayEditingTest, SegmentTipsStartFromTheRouteEndMark)
{
    openSample();
    provider->selectRoute(u"r1"_s);
    provider->updateSegmentTip(0, LineTip::block);
    // The new list starts with the route's arrow on the last segment and nothing elsewhere; then
    // entry 0 is set to block.
    EXPECT_EQ(open().routes.at(0).segmentTips, SegmentTips({LineTip::block, LineTip::arrow}));
    EXPECT_EQ(open().routes.at(0).lineTip, LineTip::arrow);

    // Changing the last segment also changes the route's own tip, so both now say there is no
    // mark.
    provider->updateSegmentTip(1, LineTip::none);
    EXPECT_EQ(open().routes.at(0).segmentTips, SegmentTips({LineTip::block, std::nullopt}));
    EXPECT_EQ(open().routes.at(0).lineTip, LineTip::none);

    provider->updateSegmentColor(1, QColor::fromRgba(0xFF00FF00));
    // An empty entry means that the segment has no color of its own.
    const QList<std::optional<QColor>> colors{std::nullopt, QColor::fromRgba(0xFF00FF00)};
    EXPECT_EQ(open().routes.at(0).segmentColors, colors);
    // Unlike a segment style, each tip or color change records its own undo step.
    EXPECT_EQ(provider->undoStack().size(), 3);
}

TEST_F(PlayEditingTest, SegmentOperationsLeaveRoutesWithoutSegmentsAlone)
{
    // A route of n points has n - 1 segments, so with 0 or 1 points even index 0 is out of range.
    for (const qsizetype pointCount : {0, 1}) {
        Play play = samplePlay();
        play.routes.first().points = play.routes.first().points.mid(0, pointCount);
        provider->editor().loadPlay(play);
        provider->selectRoute(u"r1"_s);
        // Drop what loading and selecting reported, so that the count covers the segment calls
        // alone.
        changes->clear();
        provider->updateSegmentStyle(0, LineStyle::dashed);
        provider->updateSegmentTip(0, LineTip::block);
        provider->updateSegmentColor(0, QColor(Qt::red));
        const PlayRoute& route = open().routes.first();
        EXPECT_FALSE(route.segmentStyles || route.segmentTips || route.segmentColors) << pointCount;
        EXPECT_FALSE(provider->canUndo()) << pointCount;
        EXPECT_FALSE(provider->hasUnsavedChanges()) << pointCount;
        EXPECT_EQ(changes->count(), 0) << pointCount;
    }
}

TEST_F(PlayEditingTest, ASegmentIndexOutsideTheRouteChangesNothing)
{
    // r1 has 3 points, so segments 0 and 1; the second case gives it a per-segment list of one.
    for (const bool withShortLists : {false, true}) {
        Play play = samplePlay();
        if (withShortLists) {
            play.routes.first().segmentStyles = QList<LineStyle>{LineStyle::solid};
            play.routes.first().segmentTips = SegmentTips{LineTip::block};
            play.routes.first().segmentColors = QList<std::optional<QColor>>{std::nullopt};
        }
        provider->editor().loadPlay(play);
        provider->selectRoute(u"r1"_s);
        const QByteArray before = open().toJsonText();
        changes->clear();
        // With the short lists, index 1 is a real segment of the route but lies past the end of
        // its one-entry lists, so checking against the points alone would not be enough.
        for (const int index : {-1, withShortLists ? 1 : 2, 1000}) {
            provider->updateSegmentStyle(index, LineStyle::dashed);
            provider->updateSegmentTip(index, LineTip::block);
            provider->updateSegmentColor(index, QColor(Qt::red));
        }
        // Comparing the whole play as JSON also catches a list that was created or lengthened
        // without its entry being set.
        EXPECT_EQ(open().toJsonText().toStdString(), before.toStdString()) << withShortLists;
        EXPECT_FALSE(provider->canUndo()) << withShortLists;
        EXPECT_FALSE(provider->hasUnsavedChanges()) << withShortLists;
        EXPECT_EQ(changes->count(), 0) << withShortLists;
    }
}

TEST_F(PlayEditingTest, ShadingNotifiesOnlyWhenAnEditorCloses)
{
    openSample();
    provider->clearShading();
    EXPECT_EQ(changes->count(), 0);
    provider->startShadingPlayer(u"p1"_s);
    provider->clearShading();
    // One notification for opening and one for closing; the earlier call with nothing open gave
    // none.
    EXPECT_EQ(changes->count(), 2);
    EXPECT_FALSE(provider->shadingPlayerId().has_value());
}

// ---- The whole play ----

TEST_F(PlayEditingTest, FlippingTwiceRestoresEveryPositionAndShadesKeepTheirSide)
{
    Play play = samplePlay();
    play.players[0].shade = PlayerShade::left;
    provider->editor().loadPlay(play);
    const QList<QPointF> before = positionsOf(open());
    provider->flipPlayHorizontally();
    // A flip maps x to 1 - x, so 0.2 becomes 0.8. The shade is left as it was, not mirrored.
    EXPECT_DOUBLE_EQ(open().players.at(0).position.x(), 0.8);
    EXPECT_DOUBLE_EQ(open().routes.at(0).points.at(2).x(), 0.7);
    EXPECT_EQ(open().players.at(0).shade, PlayerShade::left);
    provider->flipPlayHorizontally();
    const QList<QPointF> after = positionsOf(open());
    ASSERT_EQ(after.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Computing 1 - (1 - x) can lose the last bits of x, so a tiny difference is allowed. A
        // flip never touches y, which must match exactly.
        EXPECT_NEAR(after.at(i).x(), before.at(i).x(), 1e-12) << i;
        EXPECT_EQ(after.at(i).y(), before.at(i).y()) << i;
    }
}

TEST_F(PlayEditingTest, StampingTwiceLeavesOneDefenseWithItsRoutes)
{
    openSample();
    Play defense = samplePlay(u"defense"_s);
    // Names a player that the defense does not have, so there is no copied player to attach this
    // route to.
    defense.routes.append(route(u"orphan"_s, u"nobody"_s, {{0.1, 0.1}, {0.2, 0.2}}));
    provider->stampDefense(defense);
    // The second stamp replaces the first; if it added to it, there would be six players instead
    // of four.
    provider->stampDefense(defense);

    const Play& play = open();
    EXPECT_EQ(play.stampedDefenseId, std::optional<QString>(u"defense"_s));
    ASSERT_EQ(play.players.size(), 4);
    EXPECT_EQ(play.players.at(0).id, u"p1"_s);
    const Player& first = play.players.at(2);
    EXPECT_TRUE(first.isDefender);
    // The defense comes from the same sample and has a "p1" of its own, so copied players need new
    // ids to stay apart from the offense.
    EXPECT_NE(first.id, u"p1"_s);
    // The offense's routes plus the two routes of the defense's players; the orphan is not copied.
    ASSERT_EQ(play.routes.size(), 5);
    // The copied routes must point to the new player ids; the old ones would attach them to the
    // offense.
    EXPECT_EQ(play.routes.at(3).playerId, first.id);
    EXPECT_EQ(play.routes.at(4).playerId, play.players.at(3).id);
    EXPECT_EQ(play.textLabels.size(), 2);
    EXPECT_EQ(play.defenseShapes.size(), 2);
    EXPECT_TRUE(play.defenseShapes.at(1).isDefender);

    // Resizing a stamped zone must keep its defender mark, and clearing the defense afterwards
    // still removes it.
    provider->updateZoneDimensions(play.defenseShapes.at(1).id, 120, 90);
    EXPECT_TRUE(open().defenseShapes.at(1).isDefender);
    EXPECT_EQ(open().defenseShapes.at(1).zoneWidth, std::optional(120.0));
    provider->clearDefense();
    EXPECT_EQ(ids(open().players), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(ids(open().routes), (QStringList{u"r1"_s, u"r2"_s, u"r0"_s}));
    EXPECT_EQ(ids(open().defenseShapes), QStringList{u"d1"_s});
    EXPECT_EQ(ids(open().textLabels), QStringList{u"t1"_s});
    EXPECT_FALSE(open().stampedDefenseId.has_value());
}

TEST_F(PlayEditingTest, ApplyingAFormationReplacesPlayersAndLabelsOnly)
{
    openSample();
    Play formation = makePlay(u"f"_s, u"Trips"_s, PlayType::formation);
    formation.players = {player(u"fp"_s, {0.5, 0.7})};
    provider->applyFormation(formation);
    EXPECT_EQ(open().formationId, std::optional<QString>(u"f"_s));
    ASSERT_EQ(open().players.size(), 1);
    // The players are copied under new ids, so the formation's own ids do not turn up in the play.
    EXPECT_NE(open().players.at(0).id, u"fp"_s);
    EXPECT_TRUE(open().textLabels.isEmpty());

    provider->applyFormation(std::nullopt);
    EXPECT_TRUE(open().players.isEmpty());
    EXPECT_FALSE(open().formationId.has_value());
    // The routes stay even though the players they belonged to are gone.
    EXPECT_EQ(ids(open().routes), (QStringList{u"r1"_s, u"r2"_s, u"r0"_s}));
    EXPECT_EQ(ids(open().defenseShapes), QStringList{u"d1"_s});
    // Applying no formation is an undoable edit as well, and the undo brings back the formation
    // id.
    provider->undo();
    EXPECT_EQ(open().formationId, std::optional<QString>(u"f"_s));
}

TEST_F(PlayEditingTest, FlagOperationsMarkWithoutUndo)
{
    openSample();
    PlayNotes notes;
    notes.generalNotes = u"Read the flat"_s;
    provider->setShowNameOnPlay(true);
    provider->setPlayTags({PlayTag{u"Red zone"_s, TagColor::red}});
    provider->setNotes(notes);
    EXPECT_TRUE(open().showNameOnPlay);
    EXPECT_EQ(open().tags.at(0).name, u"Red zone"_s);
    EXPECT_EQ(open().notes.generalNotes, u"Read the flat"_s);
    EXPECT_TRUE(provider->hasUnsavedChanges());
    EXPECT_FALSE(provider->canUndo());
}

TEST_F(PlayEditingTest, TackleFieldSettingsWriteThroughToTheStoredPlay)
{
    provider->editor().loadTacklePlay(samplePlay(u"tackle"_s));
    run(provider->saveCurrentPlay());
    stored().clearWrites();
    changes->clear();

    // The play already has these two values, so setting them again must neither notify, mark nor
    // write.
    provider->changeFieldLevel(FieldLevel::highSchool);
    provider->changeEndZoneEnabled(false);
    testing_support::runUntilIdle();
    EXPECT_EQ(changes->count(), 0);
    EXPECT_FALSE(provider->hasUnsavedChanges());
    EXPECT_TRUE(stored().writes().isEmpty());

    // Move the clock, so that the new update time differs from the one set before.
    clock.advanceMs(kHourMs);
    provider->changeEndZoneEnabled(true);
    EXPECT_TRUE(open().endZoneEnabled);
    EXPECT_EQ(open().updatedAt, now());
    // The play stays marked as unsaved although this setting has gone through to the list.
    EXPECT_TRUE(provider->hasUnsavedChanges());
    // The list in memory changes at once; the write to storage follows later and has to be waited
    // for.
    EXPECT_TRUE(provider->library(AppMode::tackle).items().at(0).endZoneEnabled);
    ASSERT_TRUE(testing_support::waitUntil([&] { return stored().writes().size() == 1; }));
    EXPECT_EQ(stored().writes().at(0).key, u"tacklePlays"_s);
    EXPECT_TRUE(storedArray(u"tacklePlays"_s).at(0).toObject().value(u"endZoneEnabled"_s).toBool());

    provider->changeFieldLevel(FieldLevel::college);
    EXPECT_EQ(provider->library(AppMode::tackle).items().at(0).fieldLevel, FieldLevel::college);
    EXPECT_FALSE(provider->canUndo());
}

TEST_F(PlayEditingTest, ClearRoutesDropsTheRouteSelectionOnly)
{
    openSample();
    // Selects both a route and a segment, because a segment index left behind would refer to a
    // route that no longer exists.
    provider->selectSegment(u"r1"_s, 1, {0.2, 0.5});
    provider->clearRoutes();
    EXPECT_TRUE(open().routes.isEmpty());
    EXPECT_FALSE(provider->selectedRouteId() || provider->selectedSegmentIndex());
    EXPECT_EQ(provider->currentTool(), EditorTool::select);
    provider->undo();
    EXPECT_EQ(open().routes.size(), 3);
}

// No play is opened here, so each call must cope with an empty current play and leave no stroke or
// undo step behind.
TEST_F(PlayEditingTest, WithoutAnOpenPlayNothingChanges)
{
    provider->addPlayer({0.5, 0.5});
    provider->deletePlayer(u"p1"_s);
    provider->clearRoutes();
    provider->flipPlayHorizontally();
    provider->stampDefense(samplePlay());
    provider->applyFormation(std::nullopt);
    provider->undo();
    provider->startDrawing({0.1, 0.1});
    provider->endDrawing();
    provider->startGroupDrag({0.1, 0.1});
    provider->updateGroupDrag({0.2, 0.2});
    EXPECT_FALSE(provider->currentPlay().has_value());
    EXPECT_FALSE(provider->canUndo() || provider->hasUnsavedChanges() || provider->isDrawing());
}

TEST_F(PlayEditingTest, ASignInChangeForgetsEveryGesture)
{
    openSample();
    // Puts a selection and three gestures in progress at once, so that any state the account
    // change forgets to reset shows up below.
    provider->selectSegment(u"r1"_s, 0, {0.2, 0.5});
    provider->startBoxSelection({0.1, 0.1});
    provider->startDrawing({0.1, 0.1});
    provider->startGroupDrag({0.2, 0.6});
    signIn(u"u2"_s);
    EXPECT_FALSE(provider->currentPlay().has_value());
    EXPECT_FALSE(provider->isDrawing() || provider->isBoxSelecting() || provider->isGroupDragging());
    EXPECT_FALSE(provider->selectedRouteId() || provider->selectedSegmentIndex());
    EXPECT_TRUE(provider->drawingPoints().isEmpty());
    EXPECT_FALSE(provider->canUndo());
}

namespace {

TEST_F(PlayEditingTest, DiscardReopensTheStoredPlayInItsMode)
{
    // Opens the play in defense mode, so that reopening it in the default mode would be noticed.
    provider->editor().loadDefense(samplePlay());
    run(provider->saveCurrentPlay());
    // Taken from the list after the save, as this is the copy that a discard has to bring back.
    const QByteArray storedJson = encodeJson(provider->library(AppMode::flag).items().at(0));
    provider->addPlayer({0.4, 0.4});
    provider->setPlayName(u"Edited"_s);
    ASSERT_TRUE(provider->hasUnsavedChanges());

    provider->discardChanges();
    EXPECT_EQ(encodeJson(open()), storedJson);
    EXPECT_EQ(provider->editorMode(), EditorMode::defense);
    EXPECT_FALSE(provider->hasUnsavedChanges());
    // The history goes too, or an undo could bring back the edits just discarded.
    EXPECT_FALSE(provider->canUndo());
    EXPECT_EQ(encodeJson(provider->library(AppMode::flag).items().at(0)), storedJson);
}

TEST_F(PlayEditingTest, DiscardDropsAPlayNeverStored)
{
    openSample();
    provider->addPlayer({0.4, 0.4});
    provider->discardChanges();
    EXPECT_FALSE(provider->currentPlay().has_value());
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    // One notification for the added player and one for the discard, which closes the play because
    // the list has no copy to reopen.
    EXPECT_EQ(changes->count(), 2);
}

} // namespace
