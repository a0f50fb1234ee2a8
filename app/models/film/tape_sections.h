#pragma once

#include <app/models/film/document_read_result.h>
#include <app/models/film/tape_flat_item.h>
#include <app/models/film/tape_section.h>

#include <platform/documents/timestamp.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// A tape's section list: reading it from a stored tape (tapes written before sections existed
// included), the editing operations and the flat list of the tape editor. Every function returns a
// new list, except where it returns its input list itself (said below); none changes its arguments.

// The sections of a stored tape. When `stored` is a list holding at least one valid section map,
// those sections in order, each keeping only the ids that are in `cutIds` and not already placed
// (in an earlier section or earlier in its own), and then the ids of `cutIds` that no section
// holds, in cutIds order, appended to the last section. Otherwise one section "main" with an empty
// title and all of `cutIds`. Fails only through an entry with a valid id and a mistyped "title" or
// "playIds" (the error names "sections[i]").
DocumentReadResult<QList<TapeSection>> sectionsFromDoc(const QVariant& stored, const QStringList& cutIds);

// The stored form of a section list: the "sections" value of a tape document, one map per section
// in order (TapeSection::toMap). Every write of it goes with "cutIds" = flattenSections(sections).
QVariantList storedSections(const QList<TapeSection>& sections);

// The sections' plays one after the other.
QStringList flattenSections(const QList<TapeSection>& sections);

// The ids in their order, each once.
QStringList addCutIds(const QStringList& cutIds);

// Appends the ids not yet on the tape (in order, each once) to the section with `sectionId`, or to
// the last section when none has it; returns the input list itself when nothing is new. With no
// sections: one section "main" with an empty title holding the ids.
QList<TapeSection> addPlaysToSection(const QList<TapeSection>& sections, const QString& sectionId, const QStringList& cutIds);

// Every section without any occurrence of the play; empty sections stay.
QList<TapeSection> removePlayFromSections(const QList<TapeSection>& sections, const QString& cutId);

// The section at `from` taken out and put back at `to` (an index into the list without it,
// clamped); the input list itself when `from` is no index of it.
QList<TapeSection> moveSection(const QList<TapeSection>& sections, qsizetype from, qsizetype to);

// For each section a header row followed by one row per play.
QList<TapeFlatItem> flattenForEditor(const QList<TapeSection>& sections);

// Moves the play row `from` of the flat list to the drop index `to` (counted in the list before
// the row is taken out, as reorderable lists report it): the play lands at that place and belongs
// to the section of the nearest header above it. The input list itself when `from` is no index or
// a header row, or when the drop lands above the first header.
QList<TapeSection> moveFlatPlay(const QList<TapeSection>& sections, qsizetype from, qsizetype to);

// A new section id: "s" followed by `now` in microseconds since the epoch in base 36, moved on by
// one microsecond while a section of the tape has it, so that ids stay unique within the tape.
QString newSectionId(platform::Timestamp now, const QList<TapeSection>& sections);

// "Section 2 of 3", followed by " · " and the trimmed title when it is not blank.
QString sectionLabel(qsizetype index, qsizetype count, const QString& title);
