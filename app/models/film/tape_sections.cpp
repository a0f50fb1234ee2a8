#include "tape_sections.h"

#include <app/models/film/document_reader.h>

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

TapeSection mainSection(const QStringList& playIds)
{
    return TapeSection{u"main"_s, QString(), playIds};
}

} // namespace

DocumentReadResult<QList<TapeSection>> sectionsFromDoc(const QVariant& stored, const QStringList& cutIds)
{
    QList<TapeSection> sections;
    if (DocumentReader::isList(stored)) {
        const QVariantList entries = stored.toList();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            DocumentReadResult<std::optional<TapeSection>> section = TapeSection::fromMap(entries.at(i));
            if (!section.ok()) {
                return section.error().under(u"sections["_s + QString::number(i) + u']');
            }
            if (section.value()) {
                sections.append(*std::move(section).value());
            }
        }
    }
    if (sections.isEmpty()) {
        return QList<TapeSection>{mainSection(cutIds)};
    }
    const QSet<QString> valid(cutIds.cbegin(), cutIds.cend());
    QSet<QString> seen;
    for (TapeSection& section : sections) {
        QStringList kept;
        for (const QString& playId : std::as_const(section.playIds)) {
            if (valid.contains(playId) && !seen.contains(playId)) {
                seen.insert(playId);
                kept.append(playId);
            }
        }
        section.playIds = kept;
    }
    for (const QString& cutId : cutIds) {
        if (!seen.contains(cutId)) {
            sections.last().playIds.append(cutId);
        }
    }
    return sections;
}

QVariantList storedSections(const QList<TapeSection>& sections)
{
    QVariantList stored;
    stored.reserve(sections.size());
    for (const TapeSection& section : sections) {
        stored.append(section.toMap());
    }
    return stored;
}

QStringList flattenSections(const QList<TapeSection>& sections)
{
    QStringList playIds;
    for (const TapeSection& section : sections) {
        playIds.append(section.playIds);
    }
    return playIds;
}

QStringList addCutIds(const QStringList& cutIds)
{
    QStringList unique = cutIds;
    unique.removeDuplicates();
    return unique;
}

QList<TapeSection> addPlaysToSection(const QList<TapeSection>& sections, const QString& sectionId, const QStringList& cutIds)
{
    if (sections.isEmpty()) {
        return {mainSection(addCutIds(cutIds))};
    }
    const QStringList onTape = flattenSections(sections);
    QSet<QString> placed(onTape.cbegin(), onTape.cend());
    QStringList added;
    for (const QString& cutId : cutIds) {
        if (!placed.contains(cutId)) {
            placed.insert(cutId);
            added.append(cutId);
        }
    }
    if (added.isEmpty()) {
        return sections;
    }
    const auto byId = std::find_if(sections.cbegin(), sections.cend(), [&sectionId](const TapeSection& s) { return s.id == sectionId; });
    const qsizetype target = byId != sections.cend() ? qsizetype(byId - sections.cbegin()) : sections.size() - 1;
    QList<TapeSection> result = sections;
    result[target].playIds.append(added);
    return result;
}

QList<TapeSection> removePlayFromSections(const QList<TapeSection>& sections, const QString& cutId)
{
    QList<TapeSection> result = sections;
    for (TapeSection& section : result) {
        section.playIds.removeAll(cutId);
    }
    return result;
}

QList<TapeSection> moveSection(const QList<TapeSection>& sections, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= sections.size()) {
        return sections;
    }
    QList<TapeSection> result = sections;
    const TapeSection moved = result.takeAt(from);
    result.insert(std::clamp(to, qsizetype(0), result.size()), moved);
    return result;
}

QList<TapeFlatItem> flattenForEditor(const QList<TapeSection>& sections)
{
    QList<TapeFlatItem> rows;
    for (const TapeSection& section : sections) {
        rows.append(TapeFlatItem{section, std::nullopt});
        for (const QString& playId : section.playIds) {
            rows.append(TapeFlatItem{section, playId});
        }
    }
    return rows;
}

QList<TapeSection> moveFlatPlay(const QList<TapeSection>& sections, qsizetype from, qsizetype to)
{
    // The flat list as (section index, play id) rows; a header row has no play id.
    struct Row {
        qsizetype section;
        const QString* playId;
    };
    QList<Row> rows;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        rows.append(Row{s, nullptr});
        for (const QString& playId : sections.at(s).playIds) {
            rows.append(Row{s, &playId});
        }
    }
    if (from < 0 || from >= rows.size() || !rows.at(from).playId) {
        return sections;
    }
    const QString moved = *rows.at(from).playId;
    rows.removeAt(from);
    const qsizetype target = std::clamp(from < to ? to - 1 : to, qsizetype(0), rows.size());
    if (target == 0) {
        return sections;
    }
    QList<QStringList> lists(sections.size());
    qsizetype current = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == target) {
            lists[current].append(moved);
        }
        const Row& row = rows.at(i);
        if (!row.playId) {
            current = row.section;
        } else {
            lists[current >= 0 ? current : row.section].append(*row.playId);
        }
    }
    if (target == rows.size()) {
        lists[current].append(moved);
    }
    QList<TapeSection> result;
    result.reserve(sections.size());
    for (qsizetype s = 0; s < sections.size(); ++s) {
        result.append(sections.at(s).copyWith(lists.at(s)));
    }
    return result;
}

QString newSectionId(platform::Timestamp now, const QList<TapeSection>& sections)
{
    QSet<QString> taken;
    for (const TapeSection& section : sections) {
        taken.insert(section.id);
    }
    qint64 micros = std::max<qint64>(now.microsSinceEpoch, 0);
    QString id = u's' + QString::number(micros, 36);
    while (taken.contains(id)) {
        id = u's' + QString::number(++micros, 36);
    }
    return id;
}

QString sectionLabel(qsizetype index, qsizetype count, const QString& title)
{
    const QString label = u"Section "_s + QString::number(index + 1) + u" of "_s + QString::number(count);
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? label : label + u" · "_s + trimmed;
}
