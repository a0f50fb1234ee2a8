/*
 * Turns the answer of a recovery function into a RecoveryReport, and the report into dialog texts.
 * fromAnswer first brings all numbers to the kinds the reader takes, then pulls every key through
 * one DocumentReader, whose finish yields the report or the failure. dialogLines and
 * entryLineIndexes share a fixed layout, with the asset entries starting at the third line, so
 * they must change together. recoveryAssetIds only splits typed text and uses no report.
 */
#include "recovery_report.h"

#include <app/models/film/document_reader.h>

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A number that must be there.
double requiredNumber(DocumentReader& reader, QLatin1StringView key)
{
    // The absence test comes first because real would quietly return its default of 0 for a
    // missing key.
    if (DocumentReader::isAbsent(reader.value(key))) {
        // Reports only when nothing has failed yet, so the first error is the one kept.
        if (!reader.failed()) {
            reader.fail(QString(key), u"is missing"_s);
        }
        return 0.0;
    }
    return reader.real(key, 0.0);
}

// A text that must be there.
QString requiredText(DocumentReader& reader, QLatin1StringView key)
{
    if (DocumentReader::isAbsent(reader.value(key))) {
        if (!reader.failed()) {
            reader.fail(QString(key), u"is missing"_s);
        }
        return {};
    }
    return reader.text(key);
}

// Reads one element of "recreate"; fromAnswer hands it to the reader's maps. The three texts are
// required, while duration and forced fall back to defaults.
DocumentReadResult<RecoveryReport::Entry> readEntry(const QVariantMap& data)
{
    DocumentReader reader(data, QString());
    RecoveryReport::Entry entry;
    entry.assetId = requiredText(reader, "assetId"_L1);
    entry.type = requiredText(reader, "type"_L1);
    entry.status = requiredText(reader, "status"_L1);
    entry.durationSeconds = reader.real("durationSeconds"_L1, 0.0);
    entry.forced = reader.boolean("forced"_L1, false);
    return reader.finish(std::move(entry));
}

QString countedAssets(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" asset"_s : u" assets"_s);
}

// The answer with every whole number as a 64-bit integer and every real as a double, the kinds
// the readers take (a function's answer may carry ints).
QVariant storedNumbers(const QVariant& value)
{
    // Works on the stored type: an int 5 becomes a 64-bit 5 and a float becomes a double. Values
    // already of those kinds, and texts and booleans, pass through the default branch unchanged.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QVariantList: {
        QVariantList list;
        // Recurses because numbers also sit deeper down, such as "durationSeconds" in each map of
        // the "recreate" list.
        for (const QVariant& item : value.toList()) {
            list.append(storedNumbers(item));
        }
        return list;
    }
    // Holds texts only, so nothing inside needs converting; just the container becomes a
    // QVariantList.
    case QMetaType::QStringList:
        return QVariant(value.toList());
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            map.insert(it.key(), storedNumbers(it.value()));
        }
        return map;
    }
    default:
        return value;
    }
}

} // namespace

DocumentReadResult<RecoveryReport> RecoveryReport::fromAnswer(const QVariantMap& answer)
{
    // The conversion must come before any read, since the reader sees only this converted copy.
    DocumentReader reader(storedNumbers(answer).toMap(), QString());
    RecoveryReport report;
    report.teamAssets = requiredNumber(reader, "teamAssets"_L1);
    report.scanned = requiredNumber(reader, "scanned"_L1);
    report.ok = requiredNumber(reader, "ok"_L1);
    report.recreate = reader.maps<Entry>("recreate"_L1, readEntry);
    // Only the length is kept; the skipped elements themselves are not read here.
    report.skipped = reader.list("skipped"_L1).size();
    report.applied = reader.real("applied"_L1, 0.0);
    return reader.finish(std::move(report));
}

QStringList RecoveryReport::dialogLines() const
{
    QStringList lines{u"The video service has "_s + QString::number(teamAssets) + (teamAssets == 1 ? u" asset"_s : u" assets"_s)
                      + u" for this team ("_s + QString::number(scanned) + u" scanned); "_s + QString::number(ok)
                      + u" already have a record."_s};
    if (recreate.isEmpty()) {
        lines.append(u"Nothing to recover."_s);
    } else {
        double total = 0.0;
        for (const Entry& entry : recreate) {
            total += entry.durationSeconds;
        }
        // The sum is rounded to whole minutes, but each entry below to a tenth. Two assets of 40
        // seconds give 80 / 60, shown as 1 min, while each line says 0.7 min.
        lines.append(countedAssets(recreate.size()) + u" would come back under \"Not in any game\" ("_s
                     + QString::number(std::llround(total / 60.0)) + u" min added to storage):"_s);
        for (const Entry& entry : recreate) {
            lines.append(u"• "_s + entry.assetId + u" · "_s + entry.type + (entry.forced ? u" · by id"_s : QString())
                         + u" · "_s + QString::number(entry.durationSeconds / 60.0, 'f', 1) + u" min · "_s
                         + entry.status);
        }
    }
    if (skipped > 0) {
        lines.append(QString::number(skipped) + u" skipped (errored at the video service)."_s);
    }
    return lines;
}

QList<int> RecoveryReport::entryLineIndexes() const
{
    QList<int> indexes;
    for (qsizetype i = 0; i < recreate.size(); ++i) {
        // Indexes 0 and 1 are the count line and the "would come back" line. Three entries give 2,
        // 3, 4, which leaves out a skipped line at 5. A new line ahead of the entries in
        // dialogLines must raise this 2.
        indexes.append(static_cast<int>(2 + i));
    }
    return indexes;
}

QString RecoveryReport::applyText() const
{
    return recreate.isEmpty() ? QString() : u"Recover "_s + QString::number(recreate.size());
}

QString RecoveryReport::appliedMessage() const
{
    // Uses the count the run reported, not the size of recreate.
    return u"Recovered "_s + QString::number(applied) + u" — see \"Not in any game\". Rename each from its ⋮."_s;
}

QStringList recoveryAssetIds(const QString& typed)
{
    static const QRegularExpression separators(u"[\\s,]+"_s);
    QStringList ids;
    // Separators at either end leave empty pieces: ", a1 a2," splits into "", "a1", "a2" and "",
    // of which the two ids remain.
    for (const QString& piece : typed.split(separators)) {
        const QString id = piece.trimmed();
        if (!id.isEmpty()) {
            ids.append(id);
        }
    }
    return ids;
}
