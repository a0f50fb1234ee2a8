/*
 * Checks how PlayProvider tracks what is selected in the designer and how edits act on that
 * selection. Single selection and multi-selection are separate states: selecting one element
 * clears the multi-selection, while toggles and the selection rectangle build up lists of ids and
 * leave the single selection alone. Group edits, deletion and dragging then work on those lists,
 * and the tests count undo steps to see that each action can be taken back as a whole. Positions
 * are fractions of the field from 0 to 1, and dragged elements are held inside that range.
 */
#include <tests/app/providers/play_editing_fixture.h>

using namespace Qt::StringLiterals;

TEST_F(PlayEditingTest, SingleSelectionReplacesEverySelectionAndLoadsStyles)
{
    Play play = samplePlay();
    play.routes[0].lineStyle = LineStyle::dashed;
    play.routes[0].lineTip = LineTip::block;
    // The first segment gets a colour of its own and the second has none, so the test can tell
    // whether the segment's or the route's colour is loaded.
    play.routes[0].segmentColors = QList<std::optional<QColor>>{QColor::fromRgba(0xFFABCDEF), std::nullopt};
    provider->editor().loadPlay(play);
    // Another tool and a multi-selection are set first, so that the next call has something to
    // reset.
    provider->setTool(EditorTool::addPlayer);
    provider->togglePlayerSelection(u"p2"_s);

    provider->selectSegment(u"r1"_s, 0, {0.2, 0.5});
    EXPECT_EQ(provider->currentTool(), EditorTool::select);
    EXPECT_EQ(provider->selectedRouteId(), std::optional<QString>(u"r1"_s));
    EXPECT_EQ(provider->selectedSegmentIndex(), std::optional<int>(0));
    EXPECT_EQ(provider->clickPosition(), std::optional<QPointF>(QPointF(0.2, 0.5)));
    EXPECT_TRUE(provider->multiSelectedPlayerIds().isEmpty());
    // The route's own colour, not the segment's.
    EXPECT_EQ(provider->selectedColor(), QColor::fromRgba(0xFF111111));
    EXPECT_EQ(provider->selectedLineStyle(), LineStyle::dashed);
    EXPECT_EQ(provider->selectedLineTip(), LineTip::block);

    // Selecting a player must clear the segment index and the click position together with the
    // route, as they mean nothing without it.
    provider->selectPlayer(u"p1"_s);
    EXPECT_FALSE(provider->selectedRouteId() || provider->selectedSegmentIndex() || provider->clickPosition());
    EXPECT_EQ(provider->selectedColor(), QColor::fromRgba(0xFF000000));

    // An id that is not in the play is still taken as the selection and replaces the player, but
    // there is no shape to load a colour from, so the colour stays as it was.
    provider->selectDefense(u"missing"_s);
    EXPECT_EQ(provider->selectedDefenseId(), std::optional<QString>(u"missing"_s));
    EXPECT_EQ(provider->selectedColor(), QColor::fromRgba(0xFF000000));
    EXPECT_FALSE(provider->selectedPlayerId().has_value());
}

TEST_F(PlayEditingTest, TogglesLeaveTheSingleSelectionAlone)
{
    openSample();
    provider->selectText(u"t1"_s);
    provider->togglePlayerSelection(u"p1"_s);
    provider->togglePlayerSelection(u"p2"_s);
    // The second toggle of p1 takes it out again, which leaves p2 alone in the list.
    provider->togglePlayerSelection(u"p1"_s);
    EXPECT_EQ(provider->multiSelectedPlayerIds(), QStringList{u"p2"_s});
    EXPECT_FALSE(provider->isPlayerMultiSelected(u"p1"_s));
    EXPECT_EQ(provider->selectedTextId(), std::optional<QString>(u"t1"_s));
}

TEST_F(PlayEditingTest, SelectionPredicates)
{
    struct Case {
        const char* name;
        QStringList players, routes, texts, defenses;
        bool multi, mixed, onlyRoutes, onlyDefenses;
    };
    // Multi needs at least two elements in total and mixed at least two kinds. The last two
    // columns differ on purpose: a single route already counts as only routes, but a single shape
    // does not count as only shapes.
    const Case cases[] = {
        {"nothing", {}, {}, {}, {}, false, false, false, false},
        {"one player", {u"p1"_s}, {}, {}, {}, false, false, false, false},
        {"player and route", {u"p1"_s}, {u"r1"_s}, {}, {}, true, true, false, false},
        {"one route", {}, {u"r1"_s}, {}, {}, false, false, true, false},
        {"three routes", {}, {u"r1"_s, u"r2"_s, u"r0"_s}, {}, {}, true, false, true, false},
        {"one shape", {}, {}, {}, {u"d1"_s}, false, false, false, false},
        {"two shapes", {}, {}, {}, {u"d1"_s, u"d2"_s}, true, false, false, true},
        {"shapes and a label", {}, {}, {u"t1"_s}, {u"d1"_s, u"d2"_s}, true, true, false, false},
    };
    openSample();
    for (const Case& c : cases) {
        // Toggles add to what is there and remove ids already selected, so without this each case
        // would start from the one before.
        provider->clearSelection();
        for (const QString& id : c.players) {
            provider->togglePlayerSelection(id);
        }
        for (const QString& id : c.routes) {
            provider->toggleRouteSelection(id);
        }
        for (const QString& id : c.texts) {
            provider->toggleTextSelection(id);
        }
        for (const QString& id : c.defenses) {
            provider->toggleDefenseSelection(id);
        }
        EXPECT_EQ(provider->hasMultiSelection(), c.multi) << c.name;
        EXPECT_EQ(provider->hasMixedSelection(), c.mixed) << c.name;
        EXPECT_EQ(provider->hasOnlyRoutesSelected(), c.onlyRoutes) << c.name;
        EXPECT_EQ(provider->hasOnlyDefensesSelected(), c.onlyDefenses) << c.name;
    }
}

TEST_F(PlayEditingTest, TheSelectionRectangleCountsItsBoundsAndAnyRoutePoint)
{
    openSample();
    // From (0.7, 0.6) up to (0.2, 0.3): p1 and p2 on its corners, d1 on its top edge, r1 and r2
    // by their first points; r0 only crosses it between two points outside.
    Play play = samplePlay();
    // The rectangle spans x 0.2 to 0.7 and y 0.3 to 0.6. This line runs through it at y 0.45, but
    // its points at x 0.1 and 0.8 lie outside, and only points count.
    play.routes[2].points = {{0.1, 0.45}, {0.8, 0.45}};
    provider->editor().loadPlay(play);
    // Starts at the lower right and ends at the upper left, so the corners have to be put in order
    // before anything is compared with them.
    provider->startBoxSelection({0.7, 0.6});
    provider->updateBoxSelection({0.2, 0.3});
    EXPECT_TRUE(provider->isBoxSelecting());
    provider->endBoxSelection();

    EXPECT_EQ(provider->multiSelectedPlayerIds(), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(provider->multiSelectedRouteIds(), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(provider->multiSelectedDefenseIds(), QStringList{u"d1"_s});
    EXPECT_TRUE(provider->multiSelectedTextIds().isEmpty());
    EXPECT_FALSE(provider->isBoxSelecting() || provider->boxSelectionStart() || provider->boxSelectionEnd());

    // A second rectangle adds to the first; ids already there keep their place.
    provider->startBoxSelection({0.0, 0.0});
    // Covers p1 at (0.2, 0.6) a second time, and it must stay selected and not be toggled off. It
    // also takes in the first point of r0 at (0.1, 0.45) and the label at (0.1, 0.1).
    provider->updateBoxSelection({0.25, 0.7});
    provider->endBoxSelection();
    EXPECT_EQ(provider->multiSelectedPlayerIds(), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(provider->multiSelectedRouteIds(), (QStringList{u"r1"_s, u"r2"_s, u"r0"_s}));
    EXPECT_EQ(provider->multiSelectedTextIds(), QStringList{u"t1"_s});
    EXPECT_EQ(ids(provider->selectedRoutes()), (QStringList{u"r1"_s, u"r2"_s, u"r0"_s}));

    changes->clear();
    // Ending when no rectangle is open must not notify anyone.
    provider->endBoxSelection();
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(PlayEditingTest, GroupOperationsTouchOnlyTheMultiSelection)
{
    openSample();
    provider->toggleRouteSelection(u"r2"_s);
    provider->toggleRouteSelection(u"r1"_s);
    // No route has this id; the group edits have to pass over it and still change the others.
    provider->toggleRouteSelection(u"gone"_s);
    provider->toggleTextSelection(u"t1"_s);
    const QColor color = QColor::fromRgba(0xFF445566);
    const QColor before = provider->selectedColor();
    provider->updateSelectedWidgetsColor(color);
    provider->updateSelectedRoutesStyle(LineStyle::dashed);
    provider->updateSelectedRoutesTip(LineTip::none);

    const Play& play = open();
    EXPECT_EQ(play.routes.at(0).color, color);
    EXPECT_EQ(play.routes.at(1).color, color);
    EXPECT_EQ(play.textLabels.at(0).color, color);
    EXPECT_NE(play.routes.at(2).color, color);
    EXPECT_NE(play.players.at(0).color, color);
    // Recolouring a group leaves the current colour alone, whereas the line style and tip checked
    // below do take over the new values.
    EXPECT_EQ(provider->selectedColor(), before);
    EXPECT_EQ(play.routes.at(1).lineStyle, LineStyle::dashed);
    EXPECT_EQ(play.routes.at(0).lineTip, LineTip::none);
    EXPECT_EQ(play.routes.at(2).lineTip, LineTip::arrow);
    EXPECT_EQ(provider->selectedLineStyle(), LineStyle::dashed);
    EXPECT_EQ(provider->selectedLineTip(), LineTip::none);
    // One undo step for each of the three calls, however many elements a call changes.
    EXPECT_EQ(provider->undoStack().size(), 3);
}

TEST_F(PlayEditingTest, DeletingSelectedPlayersTakesTheirRoutes)
{
    openSample();
    provider->togglePlayerSelection(u"p1"_s);
    provider->toggleDefenseSelection(u"d1"_s);
    provider->deleteSelected();
    EXPECT_EQ(ids(open().players), QStringList{u"p2"_s});
    // r1 was never selected itself; it goes because it belongs to p1, and a single undo brings it
    // back with the player.
    EXPECT_EQ(ids(open().routes), (QStringList{u"r2"_s, u"r0"_s}));
    EXPECT_TRUE(open().defenseShapes.isEmpty());
    EXPECT_FALSE(provider->hasMultiSelection() || provider->hasMixedSelection());
    provider->undo();
    EXPECT_EQ(ids(open().routes), (QStringList{u"r1"_s, u"r2"_s, u"r0"_s}));

    // The single selection is deleted when nothing is multi-selected.
    provider->selectRoute(u"r0"_s);
    provider->deleteSelected();
    EXPECT_EQ(ids(open().routes), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_FALSE(provider->selectedRouteId().has_value());
    provider->deleteSelected();
    // The first deletion was undone, the deletion of r0 added one step, and the last call found
    // nothing selected, so it must not add an empty step.
    EXPECT_EQ(provider->undoStack().size(), 1);
}

TEST_F(PlayEditingTest, AGroupDragClampsEachElementAndIsOneUndoStep)
{
    openSample();
    const QByteArray before = open().toJsonText();
    provider->togglePlayerSelection(u"p1"_s);
    provider->togglePlayerSelection(u"p2"_s);
    provider->toggleRouteSelection(u"r1"_s);
    provider->toggleDefenseSelection(u"d1"_s);
    ASSERT_TRUE(provider->hasMultiSelection());

    provider->startGroupDrag({0.7, 0.6});
    // A repeated start without any movement in between must not add a second undo step.
    provider->startGroupDrag({0.7, 0.6});
    for (const double x : {0.6, 0.5, 0.4}) {
        provider->updateGroupDrag({x, 0.6});
    }
    // Left by 0.3: p1 (0.2) stops at the edge while p2 and d1 move on.
    EXPECT_EQ(open().players.at(0).position, QPointF(0.0, 0.6));
    // Three moves of 0.1 do not add up exactly in binary floating point, hence the small
    // tolerance.
    EXPECT_NEAR(open().players.at(1).position.x(), 0.4, 1e-12);
    EXPECT_NEAR(open().defenseShapes.at(0).position.x(), 0.2, 1e-12);
    // The limit applies to each point of a route separately, so a route pushed against the edge
    // loses its shape instead of stopping as a whole.
    for (const QPointF& point : open().routes.at(0).points) {
        EXPECT_GE(point.x(), 0.0);
    }
    EXPECT_NEAR(open().routes.at(0).points.at(2).x(), 0.0, 1e-12);
    // The unselected route and label stay.
    EXPECT_EQ(open().routes.at(1).points.at(0), QPointF(0.7, 0.6));
    EXPECT_EQ(open().textLabels.at(0).position, QPointF(0.1, 0.1));

    // Moves down by 0.9, from 0.6 to 1.5, which takes p2 past the lower edge, so it is held at
    // 1.0.
    provider->updateGroupDrag({0.45, 1.5});
    EXPECT_EQ(open().players.at(1).position.y(), 1.0);
    provider->endGroupDrag();
    EXPECT_FALSE(provider->isGroupDragging() || provider->groupDragLastPosition());
    // Comes after the end of the drag, so it must not add an undo step.
    provider->updateGroupDrag({0.9, 0.9});

    EXPECT_EQ(provider->undoStack().size(), 1);
    provider->undo();
    EXPECT_EQ(open().toJsonText(), before);
}

TEST_F(PlayEditingTest, ADragStartedAgainBeforeItsEndMovesFromTheNewStart)
{
    openSample();
    provider->togglePlayerSelection(u"p1"_s);
    provider->togglePlayerSelection(u"p2"_s);
    // p2 dragged from 0.7 to 0.6; the end of that drag never arrives.
    provider->startGroupDrag({0.7, 0.6});
    provider->updateGroupDrag({0.6, 0.6});
    // The next drag picks up p1 (now at 0.1) and moves the group right by 0.05 only.
    provider->startGroupDrag({0.1, 0.6});
    // Measured from the new start at 0.1 this is a step of 0.05: p1 goes from 0.1 to 0.15 and p2
    // from 0.6 to 0.65. Measured from the old position 0.6 it would be a jump of 0.45 to the left.
    provider->updateGroupDrag({0.15, 0.6});
    EXPECT_NEAR(open().players.at(0).position.x(), 0.15, 1e-12);
    EXPECT_NEAR(open().players.at(1).position.x(), 0.65, 1e-12);
    // The interrupted drag and the one that follows it share one undo step.
    EXPECT_EQ(provider->undoStack().size(), 1);
}
