#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/tape_section.h>

#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

// One item the take recorder records: a play of a section, or the section's intro (no cut).
struct RecorderItem {
    TapeSection section;
    qsizetype sectionIndex = 0;
    qsizetype sectionCount = 0;
    // None for the section's intro.
    std::optional<FilmCut> cut;

    bool isIntro() const { return !cut.has_value(); }
    // The cut's id, or "intro_" + the section's id for an intro: the part of the take's file name
    // that tells which item it holds.
    QString fileKey() const;
    // "Section 2 of 3", then " · " and the trimmed title when it is not blank.
    QString sectionLabelText() const;
};

// What to record of a tape, section by section: the intro of the one section named by
// `introSectionId` first in its section, then each play of the section found among `cuts` (play ids
// without a loaded cut are skipped).
QList<RecorderItem> recorderItems(const FilmTape& tape, const QHash<QString, FilmCut>& cuts,
                                  const std::optional<QString>& introSectionId);

// The name the recorder gives an item at `index` of its list: "<title> · intro" (or "Section
// intro" for an untitled section) for an intro; for a play its display name numbered by its place
// among its section's plays from 1, or index + 1 when the section does not list it.
QString recorderItemName(const RecorderItem& item, qsizetype index);

// The drawing colours the recorder offers, in the order of their dots.
QStringList recorderDrawingColors();
// The colour a dot of `color` ("#" and six hex digits) shows: "FF" put before six digits, read as
// ARGB; a text that does not read gives 0xFFFFEB3B.
QRgb recorderDotColor(const QString& color);
