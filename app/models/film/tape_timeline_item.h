#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape_take.h>

#include <QString>

#include <optional>

// The kinds of rows of a tape's playback timeline.
enum class TapeItemKind {
    // A section's title card.
    title,
    // A section's ready intro take.
    intro,
    // A play shown from the game film.
    raw,
    // A play shown from its ready take.
    take,
};

// One row of a tape's playback timeline.
struct TapeTimelineItem {
    TapeItemKind kind = TapeItemKind::raw;
    // 0-based index of the row's section in the tape.
    qsizetype sectionIndex = 0;
    // The number of sections of the tape, empty ones included.
    qsizetype sectionCount = 0;
    // The section's title as stored.
    QString title;
    // Set for raw and take rows.
    std::optional<FilmCut> cut;
    // The intro take of an intro row, the ready take of a take row.
    std::optional<FilmTapeTake> take;

    // None for a title row; else the take's video, else the cut's, else none.
    std::optional<QString> videoId() const;
    // sectionLabel(sectionIndex, sectionCount, title).
    QString sectionLabelText() const;
};
