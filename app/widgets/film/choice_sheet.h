#pragma once

#include <app/controllers/film/film_add_prompts.h>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// A bottom sheet's list of rows to choose one from (icon, title, small subtitle); a heading row is
// plain bold text. Tapping a row closes the sheet with the row's answer. Each row's button is
// named by its key.
class ChoiceSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceSheet(const RowSheetPrompt& prompt, QWidget* parent = nullptr);
};

// Opens the rows in a bottom sheet over `screen` (named after the prompt, "-bottom-sheet" added);
// the chosen row's answer, none when dismissed or when the screen is gone.
QCoro::Task<std::optional<QString>> chooseFromRowSheet(QPointer<QWidget> screen, RowSheetPrompt prompt);
