/*
 * Builds the key-only actions of the game film and hands each action its key for the viewer's
 * role. The constructor makes the actions under the command owner and ends in the viewer's key
 * set. setEditor() then swaps keys when the role is known, while update() changes only what is
 * visible and enabled, so the two can be called in either order. Actions passed in as shared get
 * keys here, but their enabled state is left to their owner.
 */
#include "game_film_keys.h"

#include <app/controllers/command.h>
#include <app/controllers/film/film_key_scheme.h>
#include <app/controllers/film/film_playback_session.h>

#include <QAction>

#include <optional>

using namespace Qt::StringLiterals;

GameFilmKeys::GameFilmKeys(QObject* commandOwner, Shared shared, Actions actions, QObject* parent)
    : QObject(parent), m_shared(shared)
{
    // The row order is a contract: setEditor() picks these actions out of m_trims by index 0 to 3.
    // Each row moves one end and leaves the other at 0.0, so "trimStartBack" calls
    // trimSelected(-0.5, 0.0).
    const struct {
        const char16_t* name;
        const char16_t* text;
        double startDelta;
        double endDelta;
    } trims[] = {
        {u"trimEndBack", u"Trim the end back", 0.0, -kTrimStepSec},
        {u"trimEndForward", u"Trim the end forward", 0.0, kTrimStepSec},
        {u"trimStartBack", u"Trim the start back", -kTrimStepSec, 0.0},
        {u"trimStartForward", u"Trim the start forward", kTrimStepSec, 0.0},
    };
    for (const auto& trim : trims) {
        QAction* command = makeCommand(commandOwner, QString::fromUtf16(trim.name), QString::fromUtf16(trim.text));
        // The callback and both deltas are captured by value because the table and the actions
        // parameter are gone once the constructor returns.
        connect(command, &QAction::triggered, this,
                [run = actions.trimSelected, start = trim.startDelta, end = trim.endDelta] { run(start, end); });
        m_trims.append(command);
    }
    m_undoStroke = makeCommand(commandOwner, u"undoStroke"_s, u"Undo the last stroke"_s, u"undo"_s);
    connect(m_undoStroke, &QAction::triggered, this, actions.undoStroke);
    m_deleteSelected = makeCommand(commandOwner, u"deleteSelected"_s, u"Delete the selected play"_s, u"delete"_s);
    connect(m_deleteSelected, &QAction::triggered, this, actions.deleteSelected);
    m_deselect = makeCommand(commandOwner, u"deselect"_s, u"Clear the selection"_s);
    connect(m_deselect, &QAction::triggered, this, actions.deselect);
    // Both roles share this key, so it is set once and has no row in setEditor().
    setFilmKey(m_deselect, FilmKey::deselect);
    // Comes last because setEditor() reads the four trims, m_undoStroke and m_deleteSelected.
    setEditor(false);
}

void GameFilmKeys::setEditor(bool editor)
{
    // An empty viewerKey means the action loses its key for a viewer. Two rows share
    // FilmKey::undo, so undoCut and m_undoStroke must not be enabled together: Qt treats a
    // shortcut with two enabled actions as ambiguous and triggers neither.
    const struct {
        QAction* command;
        FilmKey editorKey;
        std::optional<FilmKey> viewerKey;
    } keys[] = {
        {m_trims.at(0), FilmKey::trimEndBack, std::nullopt},
        {m_trims.at(1), FilmKey::trimEndForward, std::nullopt},
        {m_trims.at(2), FilmKey::trimStartBack, std::nullopt},
        {m_trims.at(3), FilmKey::trimStartForward, std::nullopt},
        {m_shared.previousCut, FilmKey::previousWhileTrimming, FilmKey::previous},
        {m_shared.nextCut, FilmKey::nextWhileTrimming, FilmKey::next},
        {m_shared.split, FilmKey::split, std::nullopt},
        {m_shared.undoCut, FilmKey::undo, std::nullopt},
        {m_undoStroke, FilmKey::undo, std::nullopt},
        {m_deleteSelected, FilmKey::remove, std::nullopt},
    };
    for (const auto& key : keys) {
        const std::optional<FilmKey> now = editor ? std::optional<FilmKey>(key.editorKey) : key.viewerKey;
        if (now) {
            setFilmKey(key.command, *now);
        } else {
            clearFilmKey(key.command);
        }
    }
}

void GameFilmKeys::update(const State& state)
{
    for (QAction* trim : m_trims) {
        trim->setVisible(state.editor && !state.drawing);
        trim->setEnabled(state.hasPlayer && state.selected);
    }
    m_deleteSelected->setVisible(state.editor && !state.drawing);
    // Deleting also waits for busy to end, which trimming does not.
    m_deleteSelected->setEnabled(state.selected && !state.busy);
    m_undoStroke->setVisible(state.drawing);
    m_undoStroke->setEnabled(state.drawing && state.hasStrokes);
    m_deselect->setEnabled(state.selected);
}

QList<QAction*> GameFilmKeys::commands() const
{
    // Needs a non-null session, whose own commands come first in the list.
    QList<QAction*> keys = m_shared.session->keyCommands();
    keys += m_trims;
    keys += {m_shared.previousCut, m_shared.nextCut, m_shared.split, m_shared.undoCut, m_undoStroke, m_deleteSelected,
             m_deselect};
    return keys;
}
