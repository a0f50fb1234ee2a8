#pragma once

#include <app/controllers/film/film_add_prompts.h>

#include <QWidget>

// A bottom sheet's list of rows to choose one from (icon, title, small subtitle); a heading row is
// plain bold text. Tapping a row closes the sheet with the row's answer. Each row's button is
// named by its key.
class ChoiceSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceSheet(const RowSheetPrompt& prompt, QWidget* parent = nullptr);
};
