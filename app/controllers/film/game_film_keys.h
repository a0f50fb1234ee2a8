#pragma once

#include <QList>
#include <QObject>

#include <functional>

class FilmPlaybackSession;
class QAction;

// The game film's keyboard (film_key_scheme.h). It makes the commands only keys run ("trimEndBack",
// "trimEndForward", "trimStartBack", "trimStartForward", "undoStroke", "deleteSelected" and
// "deselect", owned by the screen's controller so that it finds them among its own), gives those
// and the controller's stepping, split and undo commands the keys of the role, and lists every
// command a key runs for the screen's shortcut scope and the shortcuts sheet.
//
// An editor's arrows trim the selected play's end (with Shift its start) and ↑ / ↓ step plays; S
// splits, Ctrl+Z undoes a split (a stroke while drawing), Delete deletes the selected play. A
// player's arrows step plays and the editing keys are none. Esc clears the selection for both.
// While drawing, no key moves the film (the session's transport is held by the controller).
class GameFilmKeys : public QObject {
    Q_OBJECT
public:
    // The controller's commands that keys run too.
    struct Shared {
        FilmPlaybackSession* session = nullptr;
        QAction* previousCut = nullptr;
        QAction* nextCut = nullptr;
        QAction* split = nullptr;
        QAction* undoCut = nullptr;
    };
    // What the key-only commands do.
    struct Actions {
        std::function<void(double startDelta, double endDelta)> trimSelected;
        std::function<void()> undoStroke;
        std::function<void()> deleteSelected;
        std::function<void()> deselect;
    };
    // What enables and shows the key-only commands.
    struct State {
        bool editor = false;
        bool drawing = false;
        bool hasPlayer = false;
        bool selected = false;
        bool busy = false;
        bool hasStrokes = false;
    };

    // What a press of a trim key moves an end by.
    static constexpr double kTrimStepSec = 0.5;

    GameFilmKeys(QObject* commandOwner, Shared shared, Actions actions, QObject* parent = nullptr);

    // Gives the commands the keys of the role.
    void setEditor(bool editor);
    void update(const State& state);
    // Every command a key runs, in the scheme's order (the order the sheet lists them).
    QList<QAction*> commands() const;

private:
    Shared m_shared;
    QList<QAction*> m_trims;
    QAction* m_undoStroke = nullptr;
    QAction* m_deleteSelected = nullptr;
    QAction* m_deselect = nullptr;
};
