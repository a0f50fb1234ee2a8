// The play canvas in a real window, driven with the mouse as a coach would: placing players,
// drawing routes, editing a segment in the floating editor, box-selecting and dragging a group,
// undo and redo; and the canvas rendered to pictures (under the build tree's render_gallery) with
// the 22-player tackle sample and with each floating editor open.

#include <app/widgets/canvas/play_canvas.h>

#include <app/providers/settings_provider.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/canvas/add_text_dialog.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/canvas/mini_defense_editor.h>
#include <app/widgets/canvas/mini_pill.h>
#include <app/widgets/canvas/mini_properties_editor.h>
#include <app/widgets/canvas/mini_route_editor.h>
#include <app/widgets/canvas/mini_shade_editor.h>
#include <app/widgets/canvas/play_canvas_surface.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/football_field.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>
#include <tests/app/widgets/canvas/canvas_test_fixture.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using canvas_test::player;
using canvas_test::route;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// A window whose canvas surface is 1280 x 800 (the field's border is 3 px).
constexpr QSize kWindow(1286, 806);
constexpr QSize kCanvasSurface(1280, 800);

class PlayCanvasTest : public canvas_test::StoreFixture {
protected:
    explicit PlayCanvasTest(QSize windowSize = kWindow) : window(Brightness::light, windowSize)
    {
        settings = std::make_unique<SettingsProvider>(settingsStore, nullptr);
        runTask(settings->init());
        PlayCanvas::Options options;
        options.clock = &clock;
        auto timer = std::make_unique<ManualTimerSource>();
        longPressTimer = timer.get();
        options.longPressTimer = std::move(timer);
        options.longPressMs = 500;
        canvas = new PlayCanvas(provider, settings.get(), std::move(options));
        window.navigator()->setRootPage(canvas);
        window.window()->resize(windowSize);
        QApplication::processEvents();
    }

    QWindow* handle() const { return window.window()->windowHandle(); }
    QPoint at(QPointF surfacePoint) const { return canvas->surface()->mapTo(window.window(), surfacePoint.toPoint()); }
    QPoint centreOf(const QWidget* widget) const { return widget->mapTo(window.window(), widget->rect().center()); }

    void press(QPointF p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(handle(), Qt::LeftButton, m, at(p)); }
    void move(QPointF p) { QTest::mouseMove(handle(), at(p)); }
    void release(QPointF p, Qt::KeyboardModifiers m = {}) { QTest::mouseRelease(handle(), Qt::LeftButton, m, at(p)); }
    void click(QPointF p, Qt::KeyboardModifiers m = {})
    {
        press(p, m);
        release(p, m);
    }
    void drag(const QList<QPointF>& path)
    {
        press(path.constFirst());
        for (qsizetype i = 1; i < path.size(); ++i) {
            move(path.at(i));
        }
        release(path.constLast());
    }
    void clickWidget(const QWidget* widget) { QTest::mouseClick(handle(), Qt::LeftButton, {}, centreOf(widget)); }

    // A normalised point in surface pixels.
    static QPointF px(QPointF normalised) { return {normalised.x() * kCanvasSurface.width(), normalised.y() * kCanvasSurface.height()}; }

    QImage snapshot(const QString& name) const
    {
        QApplication::processEvents();
        const QImage image = window.window()->grab().toImage();
        image.save(render_test::galleryDir() + u"/canvas_"_s + name + u".png"_s);
        return image;
    }

    KitTestWindow window;
    platform::FakePreferencesStore settingsStore;
    std::unique_ptr<SettingsProvider> settings;
    ManualTimerSource* longPressTimer = nullptr;
    PlayCanvas* canvas = nullptr;
};

TEST_F(PlayCanvasTest, WithoutAPlayOnlyTheInvitationShowsAndNothingReacts)
{
    EXPECT_FALSE(canvas->field()->isVisible());
    press({400, 400});
    move({600, 600});
    release({600, 600});
    EXPECT_FALSE(provider.isBoxSelecting());
    snapshot(u"empty"_s);
    EXPECT_EQ(QString::fromLatin1(PlayCanvas::kEmptyText), u"Create or load a play to get started"_s);
    provider.editor().createNewPlay();
    EXPECT_TRUE(canvas->field()->isVisible());
    EXPECT_EQ(canvas->surface()->size(), kCanvasSurface);
}

TEST_F(PlayCanvasTest, RendersTheTackleSampleAndEachFloatingEditor)
{
    runTask(settings->setShowLos(true));
    Play play = sample_plays::tacklePlay();
    play.name = u"Shotgun Trips Right"_s;
    play.showNameOnPlay = true;
    openTackle(play);
    ASSERT_EQ(current().players.size(), 22);
    ASSERT_EQ(current().routes.size(), 30);
    snapshot(u"tackle_sample"_s);
    EXPECT_TRUE(canvas->field()->fieldPainter().showLineOfScrimmage);
    EXPECT_EQ(canvas->field()->fieldPainter().fieldLevel, FieldLevel::highSchool);

    // A selected segment: the route editor anchored at it.
    provider.selectSegment(u"route-0"_s, 1, {0.0, 0.0});
    ASSERT_TRUE(canvas->routeEditor()->isVisible());
    EXPECT_EQ(canvas->routeEditor()->title(), u"Segment"_s);
    snapshot(u"route_editor"_s);

    // The shade of the left guard.
    provider.startShadingPlayer(current().players.at(2).id);
    ASSERT_TRUE(canvas->shadeEditor()->isVisible());
    snapshot(u"shade_editor"_s);
    provider.clearShading();

    // A mixed multi-selection.
    provider.clearSelection();
    provider.togglePlayerSelection(current().players.at(0).id);
    provider.toggleRouteSelection(u"route-3"_s);
    provider.toggleTextSelection(u"t1"_s);
    ASSERT_TRUE(canvas->propertiesEditor()->isVisible());
    EXPECT_EQ(canvas->propertiesEditor()->title(), u"3 items"_s);
    EXPECT_FALSE(canvas->routeEditor()->isVisible());
    snapshot(u"properties_editor"_s);

    // Shapes only.
    provider.clearSelection();
    provider.toggleDefenseSelection(u"s1"_s);
    provider.toggleDefenseSelection(u"s3"_s);
    ASSERT_TRUE(canvas->defenseEditor()->isVisible());
    EXPECT_EQ(canvas->defenseEditor()->title(), u"Defense (2)"_s);
    snapshot(u"defense_editor"_s);

    // A selection rectangle in progress.
    provider.clearSelection();
    provider.startBoxSelection({0.3, 0.5});
    provider.updateBoxSelection({0.7, 0.75});
    snapshot(u"box_selection"_s);
}

TEST_F(PlayCanvasTest, ACoachDrawsAndEditsAPlayWithTheMouse)
{
    provider.editor().createNewPlay();
    const qsizetype formationPlayers = current().players.size();

    // Place two players.
    provider.setTool(EditorTool::addPlayer);
    click(px({0.15, 0.8}));
    click(px({0.85, 0.8}));
    ASSERT_EQ(current().players.size(), formationPlayers + 2);
    const QString left = current().players.at(formationPlayers).id;
    const QString right = current().players.at(formationPlayers + 1).id;
    EXPECT_EQ(current().players.at(formationPlayers).position, QPointF(0.15, 0.8));
    snapshot(u"flow_1_players"_s);

    // A straight route from the left player: up, then right, with a hand's wobble snapped away.
    provider.setSelectedDrawMode(DrawMode::straight);
    provider.setTool(EditorTool::drawRoute);
    QList<QPointF> straight;
    for (int i = 0; i <= 10; ++i) {
        straight.append(px({0.15 + 0.002 * (i % 2), 0.8 - 0.041 * i}));
    }
    for (int i = 1; i <= 8; ++i) {
        straight.append(px({0.15 + 0.031 * i, 0.39 + 0.003 * (i % 2)}));
    }
    drag(straight);
    ASSERT_EQ(current().routes.size(), 1);
    const PlayRoute straightRoute = current().routes.at(0);
    EXPECT_EQ(straightRoute.playerId, left);
    ASSERT_EQ(straightRoute.points.size(), 3);
    EXPECT_DOUBLE_EQ(straightRoute.points.at(1).x(), straightRoute.points.at(0).x());
    EXPECT_DOUBLE_EQ(straightRoute.points.at(2).y(), straightRoute.points.at(1).y());

    // A freehand curl from the right player.
    provider.setSelectedDrawMode(DrawMode::freehand);
    QList<QPointF> curl;
    for (int i = 0; i <= 24; ++i) {
        const double t = i / 24.0;
        curl.append(px({0.85 - 0.12 * t * t, 0.8 - 0.35 * t}));
    }
    drag(curl);
    ASSERT_EQ(current().routes.size(), 2);
    EXPECT_EQ(current().routes.at(1).playerId, right);
    EXPECT_GT(current().routes.at(1).points.size(), 3);
    snapshot(u"flow_2_routes"_s);

    // Select the straight route's second segment and give it a block and the red colour.
    provider.setTool(EditorTool::select);
    const QPointF corner = straightRoute.points.at(1);
    const QPointF end = straightRoute.points.at(2);
    click(px((corner + end) / 2.0) + QPointF(0, 8));
    ASSERT_EQ(provider.selectedSegmentIndex(), 1);
    MiniRouteEditor* editor = canvas->routeEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->title(), u"Segment"_s);
    // It stands below the click point (anchored by the segment's middle).
    EXPECT_GT(editor->cardRect().top(), px(corner).y());
    clickWidget(editor->tipPills().at(1));  // "┃" Block
    clickWidget(editor->colorDots().at(2));  // red
    const PlayRoute edited = current().routes.at(0);
    ASSERT_TRUE(edited.segmentTips.has_value());
    EXPECT_EQ(edited.segmentTips->at(1), LineTip::block);
    EXPECT_EQ(edited.lineTip, LineTip::block);
    ASSERT_TRUE(edited.segmentColors.has_value());
    EXPECT_EQ(edited.segmentColors->at(1), QColor::fromRgba(0xFFF44336));
    // The clicks on the card never reached the canvas: the segment is still selected.
    EXPECT_EQ(provider.selectedSegmentIndex(), 1);
    EXPECT_TRUE(editor->tipPills().at(1)->isSelected());
    EXPECT_TRUE(editor->colorDots().at(2)->isCurrent());
    snapshot(u"flow_3_segment"_s);

    // Box-select the two new players and their routes, then drag the group by the left player.
    drag({px({0.05, 0.75}), px({0.5, 0.85}), px({0.95, 0.95})});
    EXPECT_EQ(provider.multiSelectedPlayerIds(), (QStringList{left, right}));
    EXPECT_EQ(provider.multiSelectedRouteIds().size(), 2);
    ASSERT_TRUE(canvas->propertiesEditor()->isVisible());
    EXPECT_EQ(canvas->propertiesEditor()->title(), u"4 items"_s);
    snapshot(u"flow_4_box"_s);
    const Play before = current();
    drag({px({0.15, 0.8}), px({0.17, 0.78}), px({0.2, 0.75})});
    EXPECT_EQ(current().players.at(formationPlayers).position, QPointF(0.2, 0.75));
    EXPECT_EQ(current().players.at(formationPlayers + 1).position, QPointF(0.9, 0.75));
    EXPECT_EQ(current().routes.at(0).points.at(0), straightRoute.points.at(0) + QPointF(0.05, -0.05));
    snapshot(u"flow_5_dragged"_s);

    // One undo puts the whole group back; redo moves it again.
    provider.undo();
    EXPECT_EQ(current().players.at(formationPlayers).position, before.players.at(formationPlayers).position);
    EXPECT_EQ(current().routes.at(1).points, before.routes.at(1).points);
    snapshot(u"flow_6_undone"_s);
    provider.redo();
    EXPECT_EQ(current().players.at(formationPlayers + 1).position, QPointF(0.9, 0.75));
}

TEST_F(PlayCanvasTest, AStrokeEndsWhenTheWindowLosesThePointer)
{
    Play play = canvas_test::play();
    play.players = {player(u"p"_s, {0.5, 0.8})};
    open(play);
    provider.setTool(EditorTool::drawRoute);
    // The window is deactivated mid-stroke: the stroke is confirmed as on a release.
    press(px({0.5, 0.8}));
    move(px({0.5, 0.7}));
    move(px({0.55, 0.6}));
    ASSERT_TRUE(provider.isDrawing());
    QApplication::setActiveWindow(nullptr);
    EXPECT_FALSE(provider.isDrawing());
    ASSERT_EQ(current().routes.size(), 1);
    EXPECT_EQ(current().routes.at(0).playerId, u"p"_s);
    // The rest of that drag starts nothing.
    move(px({0.6, 0.5}));
    release(px({0.6, 0.5}));
    EXPECT_FALSE(provider.isDrawing());
    EXPECT_EQ(current().routes.size(), 1);

    // The canvas hidden mid-stroke (the designer changes its layout): the same.
    window.window()->activateWindow();
    QApplication::setActiveWindow(window.window());
    press(px({0.5, 0.8}));
    move(px({0.4, 0.7}));
    canvas->hide();
    EXPECT_FALSE(provider.isDrawing());
    EXPECT_EQ(current().routes.size(), 2);
}

TEST_F(PlayCanvasTest, AddTextAsksForTheTextAndAddsItAsTyped)
{
    provider.editor().createNewPlay();
    // The dialog on screen, not one still leaving.
    const auto dialog = [this]() -> AddTextDialog* {
        for (AddTextDialog* open : window.window()->findChildren<AddTextDialog*>()) {
            if (!open->isLeaving()) {
                return open;
            }
        }
        return nullptr;
    };
    // "Add" with text adds a label at the tapped point; the tool is select while the dialog is open.
    provider.setTool(EditorTool::addText);
    click(px({0.5, 0.25}));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr && dialog()->textField()->lineEdit()->hasFocus(); }));
    EXPECT_EQ(provider.currentTool(), EditorTool::select);
    EXPECT_EQ(dialog()->textField()->lineEdit()->placeholderText(), u"Enter text (e.g., TAKE SAFETY, PA)"_s);
    QTest::keyClicks(dialog()->textField()->lineEdit(), u"TAKE SAFETY"_s);
    clickWidget(dialog()->actionButton());
    ASSERT_TRUE(waitUntil([&] { return current().textLabels.size() == 1; }));
    EXPECT_EQ(current().textLabels.at(0).text, u"TAKE SAFETY"_s);
    EXPECT_EQ(current().textLabels.at(0).position, QPointF(0.5, 0.25));
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));

    // "Add" with an empty field and "Cancel" add nothing.
    for (const bool cancel : {false, true}) {
        provider.setTool(EditorTool::addText);
        click(px({0.3, 0.25}));
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        if (cancel) {
            QTest::keyClicks(dialog()->textField()->lineEdit(), u"PA"_s);
            clickWidget(dialog()->cancelButton());
        } else {
            clickWidget(dialog()->actionButton());
        }
        ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
        EXPECT_EQ(current().textLabels.size(), 1);
    }
}

TEST_F(PlayCanvasTest, ATackleLinemanTappedTwiceGetsItsShadeFromTheFloatingEditor)
{
    Play play = canvas_test::play();
    play.isTackle = true;
    play.players = {player(u"lg"_s, {0.5, 0.95}, PlayerPosition::offensiveLine)};
    openTackle(play);
    click(px({0.5, 0.95}));
    clock.advanceMs(250);
    click(px({0.5, 0.95}));
    MiniShadeEditor* editor = canvas->shadeEditor();
    ASSERT_TRUE(editor->isVisible());
    // Near the bottom edge it opens above the player.
    EXPECT_LT(editor->cardRect().bottom(), px({0.5, 0.95}).y());
    EXPECT_TRUE(editor->shadeButtons().at(1)->isSelected());
    clickWidget(editor->shadeButtons().at(0));
    EXPECT_EQ(current().players.at(0).shade, PlayerShade::left);
    EXPECT_FALSE(provider.shadingPlayerId().has_value());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(PlayCanvasTest, TheRouteEditorNeedsAWindowWiderThan900)
{
    Play play = canvas_test::play();
    play.routes = {route(u"r"_s, {{0.2, 0.2}, {0.6, 0.2}})};
    open(play);
    provider.selectRoute(u"r"_s);
    window.window()->resize(900, 700);
    QApplication::processEvents();
    EXPECT_FALSE(canvas->routeEditor()->isVisible());
    window.window()->resize(901, 700);
    QApplication::processEvents();
    EXPECT_TRUE(canvas->routeEditor()->isVisible());
}

TEST_F(PlayCanvasTest, ThePlaysNameShowsWhenAskedForOrForced)
{
    Play play = canvas_test::play();
    play.name = u"Blast"_s;
    open(play);
    // The name's box, 12 px below the top, centred: dark pixels appear there only when it is shown.
    const auto darkInNameBand = [this] {
        const QImage image = snapshot(u"name"_s);
        const QPoint origin = at({0, 0});
        int dark = 0;
        for (int y = origin.y() + 12; y < origin.y() + 36; ++y) {
            for (int x = origin.x() + 560; x < origin.x() + 720; ++x) {
                dark += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
            }
        }
        return dark;
    };
    EXPECT_EQ(darkInNameBand(), 0);
    canvas->setForceShowName(true);
    EXPECT_GT(darkInNameBand(), 50);
    canvas->setForceShowName(false);
    provider.setShowNameOnPlay(true);
    EXPECT_GT(darkInNameBand(), 50);
}

} // namespace
