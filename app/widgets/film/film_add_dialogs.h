#pragma once

#include <app/controllers/film/film_add_prompts.h>

#include <QPointer>
#include <QWidget>

// The film room's creation and recovery questions as the kit's sheets and dialogs over the
// screen: choice sheets (ChoiceSheet), the cloud film picker (a draggable sheet opening at 70 %
// of the height), the new-game form (AddGameSheet), the recovery's two dialogs
// ("recoverMissingFilmDialog" with the field "recover-asset-id", then "recoveryReportDialog" whose
// action is keyed "recover-apply") and confirmations.
class FilmAddDialogs : public FilmAddPrompts {
public:
    explicit FilmAddDialogs(QWidget* screen);

    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override;
    QCoro::Task<std::optional<QString>> chooseRow(RowSheetPrompt prompt) override;
    QCoro::Task<std::optional<FilmVideo>> pickCloudFilm(CloudFilmPickerPrompt prompt) override;
    QCoro::Task<std::optional<QString>> createGameInForm(NewGamePrompt prompt) override;
    QCoro::Task<std::optional<QString>> askRecoveryIds() override;
    QCoro::Task<bool> confirmRecovery(RecoveryReport report) override;

private:
    QPointer<QWidget> m_screen;
};
