#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/tape_editor_texts.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One row of the tape editor's list, with everything its painter shows: a section's header or one
// of its plays, in the order of flattenForEditor.
struct TapeEditorRow {
    enum class Kind { header, play };

    Kind kind = Kind::header;
    QString sectionId;
    // The section's place in the tape, from 0.
    qsizetype sectionIndex = 0;
    // Plays only.
    QString cutId;
    // The play's place in its section, from 1.
    int number = 0;
    // The header's title (dimmed when untitled) or the play's name ("Loading…" until its cut is read).
    QString title;
    bool titleDimmed = false;
    // The header's play count and intro; the play's time range once its cut is read.
    QString subtitle;
    bool loaded = false;
    // The play's tag chips: ids and labels in the cut's order.
    QStringList tagIds;
    QStringList tagLabels;
    // A teach tape's take chip (plays) or microphone (headers with an intro).
    bool showsChip = false;
    tape_editor_texts::TakeReadiness readiness = tape_editor_texts::TakeReadiness::none;
    bool chipPlayIcon = false;
    bool showsMicrophone = false;

    bool isHeader() const { return kind == Kind::header; }
    // "section-<id>" or "play-<cut id>".
    QString key() const;

    bool operator==(const TapeEditorRow&) const = default;
};

// What the rows are made from.
struct TapeEditorRowsInput {
    const FilmTape* tape = nullptr;
    const QHash<QString, FilmCut>* cutsById = nullptr;
    const QHash<QString, FilmTapeTake>* takeByCut = nullptr;
    const QHash<QString, FilmTapeTake>* introBySection = nullptr;
    // Take id to local file.
    const QMap<QString, QString>* localPaths = nullptr;
    const QHash<QString, QString>* tagLabels = nullptr;
};

QList<TapeEditorRow> tapeEditorRows(const TapeEditorRowsInput& input);
