#pragma once

#include <app/controllers/detached_task.h>
#include <app/controllers/screen_prompts.h>
#include <app/models/film/film_cut.h>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CutEditor;
class CutPlayLinks;
class GameCutList;
class PlayLinkPrompts;
class QAction;

// The menu of a visible cut's row (editors) and the links of cuts to playbook plays. The menu's
// commands, "addCutToTape" ("Add to tape…"), "linkPlay" ("Link to a play…"), "unlinkPlay" ("Unlink",
// shown for a linked cut) and "deleteCut" ("Delete"), are owned by the screen's controller and act
// on the cut whose menu was opened last.
//
// Linking asks for a play of the playbook (PlayLinkPrompts) and stores it as the play the cut
// shows; a play chosen again writes nothing. Linking and unlinking write through the cut editor
// and confirm with "Linked to " / "Unlinked from " and the play's name; the play itself is never
// touched.
class CutRowMenu : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // Where the commands live (the controller finds them among its own).
        QObject* commandOwner = nullptr;
        GameCutList* list = nullptr;
        CutEditor* editor = nullptr;
        CutPlayLinks* links = nullptr;
        // Whether cuts can be written (a cuts service): without one, there is no linking.
        bool canLink = false;
        std::function<bool()> isShown;
        TaskFailureHandler onFailure;
    };

    CutRowMenu(Dependencies dependencies, QObject* parent = nullptr);

    void setPrompts(PlayLinkPrompts* prompts) { m_prompts = prompts; }

    // The menu of a visible cut for an editor, under `at` or its row's menu button; none for a
    // cut not visible or a viewer.
    std::optional<CommandMenuPrompt> open(const QString& cutId, std::optional<QPoint> at);
    // Asks for a play and stores it as the play the cut shows (editors).
    void linkPlay(const FilmCut& cut);
    // Removes the cut's link.
    void unlinkPlay(const FilmCut& cut);

signals:
    // "Add to tape…": the screen opens the add-to-tape sheet for these cuts.
    void addToTapeRequested(const QStringList& cutIds);
    void messageRequested(const QString& text, int durationMs);

private:
    QCoro::Task<void> choosePlayFor(FilmCut cut);
    QAction* command(const QString& name) const;

    Dependencies m_dependencies;
    PlayLinkPrompts* m_prompts = nullptr;
    QList<QAction*> m_commands;
    // The cut whose menu was opened last: the commands act on it.
    std::optional<FilmCut> m_cut;
};
