/*
 * Stands in for the film prompts in tests: a question is answered at once from public fields set
 * beforehand, and the prompt received is kept for the test to look at. chooseCommand is the
 * exception, answering null and recording nothing. The game form goes further than the others and
 * creates the game through the service carried in its prompt.
 */
#pragma once

#include <app/controllers/film/film_add_prompts.h>
#include <app/services/film_games_service.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Answers the film room's creation and recovery questions from a script and records them.
class ScriptedFilmAddPrompts : public FilmAddPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        confirmations.append(prompt);
        co_return confirmAnswer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }
    QCoro::Task<std::optional<QString>> chooseRow(RowSheetPrompt prompt) override
    {
        sheets.append(prompt);
        // With the script used up a sheet gets nullopt, since takeFirst() must not be called on an
        // empty list.
        if (rowAnswers.isEmpty()) {
            co_return std::nullopt;
        }
        const std::optional<QString> answer = rowAnswers.takeFirst();
        co_return answer;
    }
    QCoro::Task<std::optional<FilmVideo>> pickCloudFilm(CloudFilmPickerPrompt prompt) override
    {
        pickers.append(prompt);
        const std::optional<FilmVideo> picked = pickedFilm;
        co_return picked;
    }
    // Fills the form as the script says (the initial opponent unless `typedOpponent` is set) and
    // presses "Create game".
    QCoro::Task<std::optional<QString>> createGameInForm(NewGamePrompt prompt) override
    {
        forms.append(prompt);
        if (!submitForm) {
            co_return std::nullopt;
        }
        // Only an unset typedOpponent falls back to the prompt's opponent; one set to empty text
        // is passed on as empty.
        const QString opponent = typedOpponent.value_or(prompt.initialOpponent);
        const QString week;
        co_return co_await prompt.games->createGame(prompt.teamId, prompt.mode, opponent, prompt.season, week);
    }
    QCoro::Task<std::optional<QString>> askRecoveryIds() override
    {
        ++recoveryAsks;
        const std::optional<QString> typed = typedAssetIds;
        co_return typed;
    }
    QCoro::Task<bool> confirmRecovery(RecoveryReport report) override
    {
        reports.append(report);
        co_return applyRecovery;
    }

    // One answer is taken from the front per row sheet, so they stand in the order the sheets
    // open.
    QList<std::optional<QString>> rowAnswers;
    QList<RowSheetPrompt> sheets;
    std::optional<FilmVideo> pickedFilm;
    QList<CloudFilmPickerPrompt> pickers;
    bool submitForm = true;
    std::optional<QString> typedOpponent;
    QList<NewGamePrompt> forms;
    // Holds a value from the start, so the default reply is empty text; assign nullopt to reply
    // with nothing.
    std::optional<QString> typedAssetIds = QString();
    int recoveryAsks = 0;
    bool applyRecovery = true;
    QList<RecoveryReport> reports;
    bool confirmAnswer = true;
    QList<ConfirmPrompt> confirmations;
};
