#pragma once

#include <app/controllers/screen_prompts.h>
#include <app/models/film/film_video.h>
#include <app/models/film/recovery_report.h>

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FilmGamesService;

// One row of a choice sheet: a heading row is not a choice.
struct SheetRow {
    QString key;
    QString iconName;
    QString title;
    QString subtitle;
    QString answer;
    bool heading = false;
    // A disabled row is shown but cannot be chosen; a destructive one is in the error colour.
    bool enabled = true;
    bool destructive = false;
};

// A sheet of rows to choose one from; `name` names the sheet (its object name).
struct RowSheetPrompt {
    QString name;
    QString title;
    QList<SheetRow> rows;
};

// The cloud film picker: the team's game films, live, with their uploaders' names.
struct CloudFilmPickerPrompt {
    QString teamId;
    QHash<QString, QString> memberNames;
    FilmGamesService* games = nullptr;
};

// The new-game form: it creates the game itself and answers its id.
struct NewGamePrompt {
    QString teamId;
    QString mode;
    QString initialOpponent;
    // The season it starts with (the current local year).
    QString season;
    FilmGamesService* games = nullptr;
};

// What the film room's creation and recovery flows ask. Every answer may come after the screen is
// gone; the flows check after each wait.
class FilmAddPrompts : public ScreenPrompts {
public:
    // The chosen row's answer; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> chooseRow(RowSheetPrompt prompt) = 0;
    // The film tapped; none when dismissed.
    virtual QCoro::Task<std::optional<FilmVideo>> pickCloudFilm(CloudFilmPickerPrompt prompt) = 0;
    // The new game's id; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> createGameInForm(NewGamePrompt prompt) = 0;
    // The recovery's first dialog: the asset field's text on "Check"; none on "Cancel" or a
    // dismissal.
    virtual QCoro::Task<std::optional<QString>> askRecoveryIds() = 0;
    // The recovery's second dialog: true for "Recover n".
    virtual QCoro::Task<bool> confirmRecovery(RecoveryReport report) = 0;
};
