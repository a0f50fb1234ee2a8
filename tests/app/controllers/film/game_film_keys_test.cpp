#include <app/controllers/command.h>
#include <app/controllers/film/film_playback_session.h>
#include <app/controllers/film/game_film_keys.h>

#include <tests/app/controllers/film/film_key_press.h>

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The keys over a session (without a player) and plain stepping, split and undo commands; the
// key-only commands write what they were asked into the log.
class GameFilmKeysTest : public ::testing::Test {
protected:
    GameFilmKeysTest()
    {
        FilmPlaybackSession::Options options;
        options.commandOwner = &owner;
        session = new FilmPlaybackSession(std::move(options), &owner);
        undoCut = makeCommand(&owner, u"undoCut"_s, QString());
        GameFilmKeys::Shared shared{session, makeCommand(&owner, u"previousCut"_s, QString()),
                                    makeCommand(&owner, u"nextCut"_s, QString()), makeCommand(&owner, u"split"_s, QString()),
                                    undoCut};
        GameFilmKeys::Actions actions;
        actions.trimSelected = [this](double start, double end) {
            log.append(u"trim %1 %2"_s.arg(start).arg(end));
        };
        actions.undoStroke = [this] { log.append(u"undoStroke"_s); };
        actions.deleteSelected = [this] { log.append(u"deleteSelected"_s); };
        actions.deselect = [this] { log.append(u"deselect"_s); };
        keys = new GameFilmKeys(&owner, shared, std::move(actions), &owner);
    }

    QString runs(QKeyCombination key) const { return film_key_press::commandNameFor(keys->commands(), key); }

    QObject owner;
    FilmPlaybackSession* session = nullptr;
    GameFilmKeys* keys = nullptr;
    QAction* undoCut = nullptr;
    QStringList log;
};

} // namespace

TEST_F(GameFilmKeysTest, TheRoleGivesTheKeys)
{
    const struct {
        QKeyCombination key;
        QString editor;
        QString player;
    } cases[] = {
        {Qt::Key_Left, u"trimEndBack"_s, u"previousCut"_s},
        {Qt::Key_Right, u"trimEndForward"_s, u"nextCut"_s},
        {Qt::SHIFT | Qt::Key_Left, u"trimStartBack"_s, QString()},
        {Qt::SHIFT | Qt::Key_Right, u"trimStartForward"_s, QString()},
        {Qt::Key_Up, u"previousCut"_s, QString()},
        {Qt::Key_Down, u"nextCut"_s, QString()},
        {Qt::Key_S, u"split"_s, QString()},
        {Qt::CTRL | Qt::Key_Z, u"undoCut"_s, QString()},
        {Qt::Key_Backspace, u"deleteSelected"_s, QString()},
    };
    for (bool editor : {true, false}) {
        keys->setEditor(editor);
        keys->update(GameFilmKeys::State{editor, false, true, true, false, false});
        for (const auto& c : cases) {
            const QAction* command = commandForKey(keys->commands(), c.key);
            EXPECT_EQ(command != nullptr ? command->objectName() : QString(), editor ? c.editor : c.player)
                << c.key.toCombined() << (editor ? " editor" : " player");
        }
    }
}

TEST_F(GameFilmKeysTest, TheStateEnablesAndShowsTheKeyCommands)
{
    keys->setEditor(true);
    // No selection: the trims, delete and deselect are the keys of disabled commands.
    keys->update(GameFilmKeys::State{true, false, true, false, false, false});
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_Escape)}) {
        EXPECT_EQ(film_key_press::press(keys->commands(), key), nullptr) << key.toCombined();
    }
    // A selection: each runs its action, the trims with their 0.5 s steps.
    keys->update(GameFilmKeys::State{true, false, true, true, false, false});
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Right), QKeyCombination(Qt::Key_Left),
                                QKeyCombination(Qt::SHIFT | Qt::Key_Left), QKeyCombination(Qt::SHIFT | Qt::Key_Right),
                                QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_Escape)}) {
        film_key_press::press(keys->commands(), key);
    }
    EXPECT_EQ(log, (QStringList{u"trim 0 0.5"_s, u"trim 0 -0.5"_s, u"trim -0.5 0"_s, u"trim 0.5 0"_s,
                                u"deleteSelected"_s, u"deselect"_s}));
    // Busy with a split: no delete. Drawing: Ctrl+Z takes back a stroke while there is one, and
    // the trims and delete are not the screen's keys.
    log.clear();
    keys->update(GameFilmKeys::State{true, false, true, true, true, false});
    EXPECT_EQ(film_key_press::press(keys->commands(), Qt::Key_Delete), nullptr);
    // (The controller hides the split's undo while drawing.)
    undoCut->setVisible(false);
    keys->update(GameFilmKeys::State{true, true, true, true, false, true});
    EXPECT_EQ(runs(Qt::Key_Right), QString());
    EXPECT_EQ(commandForKey(keys->commands(), Qt::Key_Right), nullptr);
    EXPECT_EQ(runs(Qt::CTRL | Qt::Key_Z), u"undoStroke"_s);
    keys->update(GameFilmKeys::State{true, true, true, true, false, false});
    EXPECT_EQ(runs(Qt::CTRL | Qt::Key_Z), QString()) << "no stroke to take back";
    EXPECT_TRUE(log.isEmpty());
}

// A session without a player, or holding its transport while a drawing is made: no transport key.
TEST_F(GameFilmKeysTest, TheTransportKeysAreTheSessionsCommands)
{
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_J), QKeyCombination(Qt::Key_K),
                                QKeyCombination(Qt::Key_L)}) {
        const QAction* command = commandForKey(keys->commands(), key);
        ASSERT_NE(command, nullptr) << key.toCombined();
        EXPECT_EQ(command->parent(), &owner);
        EXPECT_FALSE(command->isEnabled()) << "no player";
    }
    EXPECT_EQ(commandForKey(keys->commands(), Qt::Key_Space), session->playPauseCommand());
    EXPECT_EQ(commandForKey(keys->commands(), Qt::Key_K), session->pauseCommand());
}
