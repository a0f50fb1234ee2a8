#include "player_label_dialog.h"

#include <app/providers/play_provider.h>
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

QString PlayerLabelDialog::selectedLabel(const PlayProvider& provider)
{
    const std::optional<Play>& play = provider.currentPlay();
    const std::optional<QString>& id = provider.selectedPlayerId();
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

QCoro::Task<void> PlayerLabelDialog::edit(QWidget* context, QPointer<PlayProvider> provider, InitialFocus focus)
{
    if (!provider) {
        co_return;
    }
    auto* dialog = new PlayerLabelDialog(selectedLabel(*provider), focus);
    const QVariant result = co_await dialog->open(context);
    if (!result.isValid() || !provider) {
        co_return;
    }
    if (const std::optional<QString> playerId = provider->selectedPlayerId()) {
        provider->updatePlayerLabel(*playerId, result.toString());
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
