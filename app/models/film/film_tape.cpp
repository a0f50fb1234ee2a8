/*
 * Reads a tape from its document and answers simple questions about its title and mode. The play
 * order is held twice, as the flat cutIds and inside the sections, so code that changes the
 * sections should go through copyWithSections, which rewrites both together.
 */
#include "film_tape.h"

#include <app/models/film/document_reader.h>
#include <app/models/film/tape_sections.h>

using namespace Qt::StringLiterals;

QString FilmTape::displayTitle() const
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? u"Untitled tape"_s : trimmed;
}

bool FilmTape::isRecorded() const
{
    return mode == "recorded"_L1;
}

FilmTape FilmTape::copyWithSections(const QList<TapeSection>& newSections) const
{
    FilmTape copy = *this;
    copy.sections = newSections;
    // Derived from the new sections so that the flat list can't disagree with them.
    copy.cutIds = flattenSections(newSections);
    copy.hasStoredSections = true;
    return copy;
}

DocumentReadResult<FilmTape> FilmTape::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmTape tape;
    tape.id = id;
    tape.teamId = reader.text("teamId"_L1);
    tape.title = reader.text("title"_L1);
    tape.cutIds = reader.textList("cutIds"_L1);
    const QVariant storedSections = reader.value("sections"_L1);
    tape.hasStoredSections = DocumentReader::isList(storedSections);
    // Needs cutIds to be read already, since they are handed over along with the stored value.
    DocumentReadResult<QList<TapeSection>> sections = sectionsFromDoc(storedSections, tape.cutIds);
    if (sections.ok()) {
        tape.sections = std::move(sections).value();
    } else {
        // Passes the section error on to the reader, so that finish() reports it for the whole
        // tape; the tape's sections stay empty in that case.
        reader.adopt(sections.error());
    }
    tape.published = reader.isTrue("published"_L1);
    tape.publishedAt = reader.timestamp("publishedAt"_L1);
    tape.createdBy = reader.text("createdBy"_L1);
    tape.createdAt = reader.timestamp("createdAt"_L1);
    tape.updatedAt = reader.timestamp("updatedAt"_L1);
    tape.notes = reader.text("notes"_L1);
    const QVariant mode = reader.value("mode"_L1);
    tape.mode = DocumentReader::isText(mode) && mode.toString() == "recorded"_L1 ? u"recorded"_s : u"cuts"_s;
    return reader.finish(std::move(tape));
}
