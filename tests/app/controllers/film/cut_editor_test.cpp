// The cut editor on an embedded backend: its edits are written through the film services under the
// access rules, and its undo stack takes them back one by one and writes them again.

#include <app/controllers/film/cut_editor.h>
#include <app/models/film/film_downs.h>
#include <app/services/film_cuts_service.h>
#include <app/services/film_games_service.h>
#include <tests/app/services/film_team_fixture.h>

#include <tests/support/test_support.h>

#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// A stored cut as the test compares it: a cut the editor made is named by its start ("@8").
struct CutView {
    QString id;
    double start = 0.0;
    double end = 0.0;
    bool deleted = false;

    friend bool operator==(const CutView&, const CutView&) = default;
};

} // namespace

class CutEditorTest : public FilmTeamFixture {
protected:
    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        seed(u"teams/T1/games/g1"_s, {{u"opponent"_s, u"Eagles"_s}, {u"mode"_s, u"flag"_s}});
        seedMany({{u"filmCuts/c1"_s, cutData(u"g1"_s, 0.0, 20.0)}, {u"filmCuts/c2"_s, cutData(u"g1"_s, 30.0, 40.0)}});
        signInAs("coach");
    }

    // Each test leaves no write behind for the next: the editor goes, then the services once the
    // last write or sync that holds them has ended.
    void TearDown() override
    {
        m_editor.reset();
        const std::weak_ptr<FilmCutsService> cuts = std::exchange(m_cuts, nullptr);
        const std::weak_ptr<FilmGamesService> games = std::exchange(m_games, nullptr);
        EXPECT_TRUE(waitUntil([&] { return cuts.expired() && games.expired(); })) << "work of the test still runs";
        FilmTeamFixture::TearDown();
    }

    void makeEditor(CutEditor::Edits undoable)
    {
        CutEditor::Dependencies deps;
        deps.teamId = u"T1"_s;
        deps.game.id = u"g1"_s;
        deps.cuts = m_cuts;
        deps.games = m_games;
        deps.storedCuts = [this]() -> const QList<FilmCut>& { return m_shown; };
        deps.undoable = undoable;
        m_editor = std::make_unique<CutEditor>(std::move(deps));
        m_editor->setEditor(true);
        QObject::connect(m_editor.get(), &CutEditor::messageRequested, [this](const QString& text) { m_messages.append(text); });
        deliver();
    }

    // Hands the editor the game's cuts as stored now, as the cuts stream would.
    void deliver()
    {
        m_shown = run(m_cuts->cutsForGame(u"T1"_s, u"g1"_s));
        m_editor->cutsDelivered({0, m_shown.size()});
    }

    FilmCut storedCut(const QString& id)
    {
        deliver();
        for (const FilmCut& cut : std::as_const(m_shown)) {
            if (cut.id == id) {
                return cut;
            }
        }
        ADD_FAILURE() << "no cut " << id.toStdString();
        return {};
    }

    QList<CutView> stored()
    {
        QList<CutView> views;
        for (const FilmCut& cut : run(m_cuts->cutsForGame(u"T1"_s, u"g1"_s))) {
            const bool seeded = cut.id == u"c1"_s || cut.id == u"c2"_s;
            views.append({seeded ? cut.id : u"@"_s + QString::number(cut.startSec), cut.startSec, cut.endSec, cut.deleted});
        }
        return views;
    }

    // Waits until the store holds `expected` and the editor is no longer busy.
    ::testing::AssertionResult storedBecomes(const QList<CutView>& expected)
    {
        if (!waitUntil([&] { return !m_editor->isBusy() && stored() == expected; })) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure() << "stored:";
            for (const CutView& view : stored()) {
                failure << " " << view.id.toStdString() << "[" << view.start << "," << view.end << "]"
                        << (view.deleted ? "x" : "");
            }
            return failure;
        }
        deliver();
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<FilmCutsService> m_cuts = std::make_shared<FilmCutsService>(app());
    std::shared_ptr<FilmGamesService> m_games = std::make_shared<FilmGamesService>(app());
    QList<FilmCut> m_shown;
    std::unique_ptr<CutEditor> m_editor;
    QStringList m_messages;
};

TEST_F(CutEditorTest, UndoTakesBackASplitATrimAndADeleteOneByOneAndRedoWritesThemAgain)
{
    makeEditor(CutEditor::Edit::split | CutEditor::Edit::trim | CutEditor::Edit::deletion);
    const QList<CutView> original = stored();

    ASSERT_TRUE(m_editor->split(u"v1"_s, 8.0, 90.0));
    const QList<CutView> split{{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 30.0, 40.0}};
    ASSERT_TRUE(storedBecomes(split));

    run(m_editor->saveTrim(storedCut(u"c2"_s), 31.0, 39.0));
    const QList<CutView> trimmed{{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 31.0, 39.0}};
    ASSERT_TRUE(storedBecomes(trimmed));

    m_editor->deleteCut(storedCut(u"c1"_s));
    const QList<CutView> deleted{{u"c1"_s, 0.0, 8.0, true}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 31.0, 39.0}};
    ASSERT_TRUE(storedBecomes(deleted));
    ASSERT_TRUE(waitUntil([&] { return m_editor->undoStack()->count() == 3; }));

    // Undo, newest first, each back to the state before its edit.
    for (const QList<CutView>& before : {trimmed, split, original}) {
        ASSERT_TRUE(m_editor->canUndo());
        m_editor->undo();
        EXPECT_TRUE(storedBecomes(before));
    }
    EXPECT_FALSE(m_editor->canUndo());
    EXPECT_TRUE(m_editor->splitRecords().isEmpty());

    // Redo, oldest first, each writing its edit again.
    for (const QList<CutView>& after : {split, trimmed, deleted}) {
        ASSERT_TRUE(m_editor->canRedo());
        m_editor->redo();
        EXPECT_TRUE(storedBecomes(after));
    }
    EXPECT_FALSE(m_editor->canRedo());
    EXPECT_EQ(m_editor->splitRecords().size(), 1);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();

    // The split made again, with new plays, is the one undo takes back last.
    for (const QList<CutView>& before : {trimmed, split, original}) {
        m_editor->undo();
        EXPECT_TRUE(storedBecomes(before));
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

TEST_F(CutEditorTest, AnUndoThatAnotherCoachsEditRefusesLeavesTheStackAndTheEditsAboveItStay)
{
    makeEditor(CutEditor::Edit::split | CutEditor::Edit::deletion);
    ASSERT_TRUE(m_editor->split(u"v1"_s, 8.0, 90.0));
    ASSERT_TRUE(storedBecomes({{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 30.0, 40.0}}));
    m_editor->deleteCut(storedCut(u"c2"_s));
    ASSERT_TRUE(storedBecomes({{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 30.0, 40.0, true}}));
    ASSERT_TRUE(waitUntil([&] { return m_editor->undoStack()->count() == 2; }));
    m_editor->undo();
    ASSERT_TRUE(storedBecomes({{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 30.0, 40.0}}));

    // Another coach trims the split's new play: its undo is refused and writes nothing.
    const QString created = m_editor->splitRecords().constFirst().createdIds.constFirst();
    signInAs("owner");
    FilmCutsService other(app());
    FilmCutsService::CutUpdate trim;
    trim.startSec = 9.0;
    run(other.updateCut(created, trim));
    signInAs("coach");
    deliver();
    const QList<CutView> changed{{u"c1"_s, 0.0, 8.0}, {u"@9"_s, 9.0, 20.0}, {u"c2"_s, 30.0, 40.0}};
    m_editor->undo();
    EXPECT_TRUE(storedBecomes(changed));
    EXPECT_EQ(m_messages, QStringList{QString::fromUtf16(CutEditor::kUndoFailed) + u"a play of the split was trimmed"_s});

    // The split is gone from the stack; the delete above it can still be written again.
    EXPECT_FALSE(m_editor->canUndo());
    EXPECT_TRUE(m_editor->splitRecords().isEmpty());
    ASSERT_EQ(m_editor->undoStack()->count(), 1);
    ASSERT_TRUE(m_editor->canRedo());
    m_editor->redo();
    EXPECT_TRUE(storedBecomes({{u"c1"_s, 0.0, 8.0}, {u"@9"_s, 9.0, 20.0}, {u"c2"_s, 30.0, 40.0, true}}));
}

TEST_F(CutEditorTest, ARedoOnFilmAnotherCoachCutSinceIsRefusedAndLeavesTheStack)
{
    makeEditor(CutEditor::Edit::split);
    ASSERT_TRUE(m_editor->split(u"v1"_s, 25.0, 90.0));
    ASSERT_TRUE(storedBecomes({{u"c1"_s, 0.0, 20.0}, {u"@20"_s, 20.0, 25.0}, {u"@25"_s, 25.0, 30.0}, {u"c2"_s, 30.0, 40.0}}));
    m_editor->undo();
    const QList<CutView> original{{u"c1"_s, 0.0, 20.0}, {u"c2"_s, 30.0, 40.0}};
    ASSERT_TRUE(storedBecomes(original));

    // Another coach stretches a play over the gap the split had filled.
    signInAs("owner");
    FilmCutsService other(app());
    FilmCutsService::CutUpdate stretch;
    stretch.endSec = 26.0;
    run(other.updateCut(u"c1"_s, stretch));
    signInAs("coach");
    deliver();
    const QList<CutView> stretched{{u"c1"_s, 0.0, 26.0}, {u"c2"_s, 30.0, 40.0}};
    m_editor->redo();
    EXPECT_TRUE(storedBecomes(stretched));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(QString::fromUtf16(CutEditor::kRedoFailed))) << m_messages.first().toStdString();
    EXPECT_EQ(m_editor->undoStack()->count(), 0);
}

TEST_F(CutEditorTest, OnlySplitsAreUndoneWhereTrimsAndDeletesAreNotAskedFor)
{
    makeEditor(CutEditor::Edit::split);
    ASSERT_TRUE(m_editor->split(u"v1"_s, 8.0, 90.0));
    ASSERT_TRUE(storedBecomes({{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 30.0, 40.0}}));
    run(m_editor->saveTrim(storedCut(u"c2"_s), 31.0, 39.0));
    m_editor->deleteCut(storedCut(u"c2"_s));
    ASSERT_TRUE(storedBecomes({{u"c1"_s, 0.0, 8.0}, {u"@8"_s, 8.0, 20.0}, {u"c2"_s, 31.0, 39.0, true}}));
    testing_support::runUntilIdle();
    EXPECT_EQ(m_editor->undoStack()->count(), 1);

    // Undo takes back the split, not the later trim or delete.
    m_editor->undo();
    EXPECT_TRUE(storedBecomes({{u"c1"_s, 0.0, 20.0}, {u"c2"_s, 31.0, 39.0, true}}));
}

// The sync of the downs that an edit leaves running holds the cuts service until it ends, so the
// editor and every other holder of the service may go first (a screen closed on its last edit); the
// backend too, after which the sync finds nobody signed in and writes nothing.
TEST(CutEditorLifetimeTest, ADownsSyncLeftRunningHoldsTheCutsServiceUntilItEnds)
{
    for (const bool backendGoes : {false, true}) {
        SCOPED_TRACE(backendGoes ? "the backend goes too" : "the backend stays");
        auto cloud = std::make_unique<CloudTestApp>();
        const QString owner = cloud->signUp(u"owner@example.com"_s);
        platform::DocumentStore backend = cloud->app().privilegedFirestore();
        ASSERT_TRUE(testing_support::runTask(backend.doc(u"teams/T1"_s).set({{u"ownerId"_s, owner}})));
        // An offensive play whose derived down tag is not written yet.
        const QVariantMap play{{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"videoId"_s, u"v1"_s},
                               {u"startSec"_s, 0.0},   {u"endSec"_s, 20.0},   {u"name"_s, QString()},
                               {u"tags"_s, QVariantList()}, {u"side"_s, u"O"_s}};
        ASSERT_TRUE(testing_support::runTask(backend.doc(u"filmCuts/c1"_s).set(play)));

        auto cuts = std::make_shared<FilmCutsService>(cloud->app());
        const std::weak_ptr<FilmCutsService> held = cuts;
        CutEditor::Dependencies deps;
        deps.teamId = u"T1"_s;
        deps.game.id = u"g1"_s;
        deps.cuts = std::move(cuts);
        auto editor = std::make_unique<CutEditor>(std::move(deps));
        editor->syncDowns();
        editor.reset();
        EXPECT_FALSE(held.expired()) << "the sync left running no longer holds the service";
        if (backendGoes) {
            cloud.reset();
        } else {
            EXPECT_TRUE(waitUntil([&] {
                const auto stored = testing_support::runTask(backend.doc(u"filmCuts/c1"_s).get());
                return stored && stored->data().value(u"tags"_s).toStringList() == QStringList{u"down_1"_s};
            }));
        }
        EXPECT_TRUE(waitUntil([&] { return held.expired(); }));
    }
}
