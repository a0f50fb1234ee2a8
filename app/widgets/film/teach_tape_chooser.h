#pragma once

#include <app/models/film/film_tape.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// The sheet that picks one of a game's teach tapes: a row per tape, a microphone for a recorded
// tape and a film otherwise, its title ("Untitled tape" when blank) over its number of plays
// (" · recorded" for a recorded tape). Tapping a row closes the sheet with that tape; closing it
// otherwise chooses nothing.
class TeachTapeChooser : public QWidget {
    Q_OBJECT
public:
    explicit TeachTapeChooser(const QList<FilmTape>& tapes, QWidget* parent = nullptr);

signals:
    void chosen(int index);
};

// The row's second line: "1 play", "3 plays", "3 plays · recorded".
QString teachTapeChoiceSubtitle(const FilmTape& tape);

// Opens the chooser over `screen`; the chosen tape, or none when the sheet was closed or the
// screen went meanwhile.
QCoro::Task<std::optional<FilmTape>> chooseTeachTape(QPointer<QWidget> screen, QList<FilmTape> tapes);
