/*
 * Builds the editor's flat row list by joining the tape's sections with cuts, takes, local files
 * and tag labels. flattenForEditor supplies the items, and the loop carries the section index and
 * play number from each header to the plays after it, so it depends on headers coming before their
 * plays. Without a tape there are no rows; any other null input is read as an empty map.
 */
#include <app/models/film/tape_editor_rows.h>

#include <app/models/film/plays_tab_texts.h>
#include <app/models/film/tape_sections.h>

using namespace Qt::StringLiterals;

QString TapeEditorRow::key() const
{
    // The prefixes keep a section and a play with the same id apart.
    return isHeader() ? u"section-"_s + sectionId : u"play-"_s + cutId;
}

QList<TapeEditorRow> tapeEditorRows(const TapeEditorRowsInput& input)
{
    using namespace tape_editor_texts;
    QList<TapeEditorRow> rows;
    if (input.tape == nullptr) {
        return rows;
    }
    const FilmTape& tape = *input.tape;
    const bool recorded = tape.isRecorded();
    // Named empty maps let the references below bind to either side without copying; a temporary
    // in their place would force a copy of the caller's map.
    const QHash<QString, FilmCut> noCuts;
    const QHash<QString, FilmTapeTake> noTakes;
    const QMap<QString, QString> noPaths;
    const QHash<QString, QString> noLabels;
    const auto& cuts = input.cutsById != nullptr ? *input.cutsById : noCuts;
    const auto& takes = input.takeByCut != nullptr ? *input.takeByCut : noTakes;
    const auto& intros = input.introBySection != nullptr ? *input.introBySection : noTakes;
    const auto& local = input.localPaths != nullptr ? *input.localPaths : noPaths;
    const auto& labels = input.tagLabels != nullptr ? *input.tagLabels : noLabels;

    qsizetype count = 0;
    for (const TapeSection& section : tape.sections) {
        // One header plus its plays: two sections of 4 plays reserve 10 rows.
        count += 1 + section.playIds.size();
    }
    rows.reserve(count);
    // Starts at -1 because each header increments it first, which gives the first section 0.
    qsizetype sectionIndex = -1;
    int number = 0;
    for (const TapeFlatItem& item : flattenForEditor(tape.sections)) {
        TapeEditorRow row;
        row.sectionId = item.section.id;
        if (item.isHeader()) {
            ++sectionIndex;
            number = 0;
            row.kind = TapeEditorRow::Kind::header;
            row.sectionIndex = sectionIndex;
            row.title = sectionHeaderTitle(item.section, sectionIndex, &row.titleDimmed);
            std::optional<FilmTapeTake> intro;
            if (const auto it = intros.constFind(item.section.id); it != intros.cend()) {
                intro = *it;
            }
            // The check of intro comes first in the condition, so its id is read only when there
            // is one.
            row.subtitle = sectionHeaderSubtitle(item.section, recorded, intro, intro && local.contains(intro->id));
            row.showsMicrophone = recorded && intro.has_value();
            // A header has no cut to wait for.
            row.loaded = true;
            rows.append(std::move(row));
            continue;
        }
        ++number;
        row.kind = TapeEditorRow::Kind::play;
        row.sectionIndex = sectionIndex;
        // Headers have left the loop by now; a play item must carry an id, as it is dereferenced
        // unchecked.
        row.cutId = *item.playId;
        row.number = number;
        if (const auto cut = cuts.constFind(row.cutId); cut != cuts.cend()) {
            row.loaded = true;
            row.title = cut->displayName(number);
            row.subtitle = formatCutTime(cut->startSec) + u" – "_s + formatCutTime(cut->endSec);
            row.tagIds = cut->tags;
            for (const QString& tagId : cut->tags) {
                row.tagLabels.append(plays_tab_texts::tagLabel(tagId, labels));
            }
        } else {
            // The row keeps its number, with no subtitle or tags, so later plays are not
            // renumbered once the cut arrives.
            row.title = u"Loading…"_s;
        }
        // Outside the cut branch on purpose of order: a recorded tape's play shows its chip even
        // while its cut is loading or when it has no take.
        if (recorded) {
            std::optional<FilmTapeTake> take;
            if (const auto it = takes.constFind(row.cutId); it != takes.cend()) {
                take = *it;
            }
            const bool hasLocal = take && local.contains(take->id);
            row.showsChip = true;
            row.readiness = takeReadiness(take, hasLocal);
            row.chipPlayIcon = showsLocalPlayIcon(take, hasLocal);
        }
        rows.append(std::move(row));
    }
    return rows;
}
