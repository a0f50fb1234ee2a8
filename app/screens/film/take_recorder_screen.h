#pragma once

#include <app/models/film/film_tape.h>
#include <app/widgets/placeholder_page.h>

#include <QString>

// Where a coach records narrated takes over a tape's plays, opened from the tape editor on the
// item to start at. For now it holds the place with its title and a note.
class TakeRecorderScreen : public PlaceholderPage {
    Q_OBJECT
public:
    TakeRecorderScreen(QString teamId, FilmTape tape, int startIndex, QWidget* parent = nullptr);

    const FilmTape& tape() const { return m_tape; }
    int startIndex() const { return m_startIndex; }

private:
    QString m_teamId;
    FilmTape m_tape;
    int m_startIndex = 0;
};
