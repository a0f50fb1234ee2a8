/*
 * Asks for a player's label and writes it to the play. edit runs the whole course: it prefills the
 * dialog through selectedLabel, waits for the result and passes it to the editor.
 */
#include "player_label_dialog.h"

#include <app/providers/play_editor.h>
#include <app/widgets/app_text_field.h>

using namespace Qt::StringLiterals;

PlayerLabelDialog::PlayerLabelDialog(const QString& label, InitialFocus focus, QWidget* parent)
    : AppDialog(u"Player Label"_s, QString(), parent), m_focus(focus)
{
    setObjectName(u"PlayerLabelDialog"_s);
    m_field = new AppTextField();
    m_field->setHint(u"Enter label (e.g., QB, WR, C)"_s);
    m_field->setMaxLength(kMaxLength);
    m_field->setText(label);
    setContent(m_field);
    setActionText(u"Save"_s);
    setResultProvider([this] { return QVariant(m_field->text()); });
}

// An empty answer may mean no play, no selection, a selected player not in the play, or a player
// without a label.
QString PlayerLabelDialog::selectedLabel(const PlayEditor& editor)
{
    const std::optional<Play>& play = editor.currentPlay();
    const std::optional<QString>& id = editor.selectedPlayerId();
    if (!play || !id) {
        return {};
    }
    for (const Player& player : play->players) {
        if (player.id == *id) {
            return player.label;
        }
    }
    return {};
}

// The editor may be destroyed while the dialog is open. The guarded pointer is held by the
// coroutine and turns null then, so it is tested again after the wait.
QCoro::Task<void> PlayerLabelDialog::edit(QWidget* context, QPointer<PlayEditor> editor, InitialFocus focus)
{
    if (!editor) {
        co_return;
    }
    auto* dialog = new PlayerLabelDialog(selectedLabel(*editor), focus);
    const QVariant result = co_await dialog->open(context);
    // Only an invalid result ends here. An empty text is a valid result and is written as the
    // label.
    if (!result.isValid() || !editor) {
        co_return;
    }
    // The selection is read anew after the wait, so the label goes to the player selected now, and
    // nowhere if there is none.
    if (const std::optional<QString> playerId = editor->selectedPlayerId()) {
        editor->updatePlayerLabel(*playerId, result.toString());
    }
}

void PlayerLabelDialog::focusInitial()
{
    if (m_focus == InitialFocus::field) {
        AppDialog::focusInitial();
        return;
    }
    // The dialog itself: Tab reaches the field, Enter saves, Escape cancels.
    OverlayRoute::focusInitial();
}
