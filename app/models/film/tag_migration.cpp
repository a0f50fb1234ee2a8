/*
 * Finds which system tag an old tag means by its label, then rewrites the tags of cuts.
 * legacyTagTarget normalizes the label and tries the downs before the red zone, legacyTagMap
 * gathers the hits by tag id, and migrateCutTags applies that map to one cut. Tags with system ids
 * get no target, so a map built here never remaps them.
 */
#include "tag_migration.h"

#include <app/models/film/film_downs.h>
#include <app/models/film/system_film_tags.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The ordinal of an "nth down" label, or 0.
int ordinalDown(const QString& normalized)
{
    // Anchored at both ends: "3rd down", "third-down" and "3rddown" match, "3rd down stop" does
    // not.
    static const QRegularExpression pattern(u"^(1st|first|2nd|second|3rd|third|4th|fourth)[\\s_\\-]*down$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(normalized);
    if (!match.hasMatch()) {
        return 0;
    }
    const QString ordinal = match.captured(1).toLower();
    if (ordinal == "1st"_L1 || ordinal == "first"_L1) {
        return 1;
    }
    if (ordinal == "2nd"_L1 || ordinal == "second"_L1) {
        return 2;
    }
    if (ordinal == "3rd"_L1 || ordinal == "third"_L1) {
        return 3;
    }
    // The pattern admits no other ordinal, so only "4th" and "fourth" get here.
    return 4;
}

bool namesRedZone(const QString& normalized)
{
    // Dropping every separator makes "red zone", "red_zone" and "red - zone" equal. The comparison
    // needs a lower-case label, which normalizedTagLabel provides.
    QString squeezed;
    squeezed.reserve(normalized.size());
    for (const QChar c : normalized) {
        if (!c.isSpace() && c != u'_' && c != u'-') {
            squeezed.append(c);
        }
    }
    return squeezed == "redzone"_L1;
}

} // namespace

QString normalizedTagLabel(const QString& label)
{
    return label.simplified().toLower();
}

std::optional<QString> legacyTagTarget(const FilmTag& tag)
{
    if (isSystemTagId(tag.id)) {
        return std::nullopt;
    }
    const QString label = normalizedTagLabel(tag.label);
    if (const int down = ordinalDown(label); down != 0) {
        return downTagId(down);
    }
    if (namesRedZone(label)) {
        return QString(kRedZoneTagId);
    }
    return std::nullopt;
}

QHash<QString, QString> legacyTagMap(const QList<FilmTag>& tags)
{
    QHash<QString, QString> map;
    for (const FilmTag& tag : tags) {
        if (std::optional<QString> target = legacyTagTarget(tag)) {
            map.insert(tag.id, *target);
        }
    }
    return map;
}

std::optional<CutTagMigration> migrateCutTags(const QStringList& tags, const QHash<QString, QString>& legacyMap,
                                              std::optional<int> downPinned)
{
    // Returning nothing tells the caller that this cut needs no rewrite.
    if (std::none_of(tags.cbegin(), tags.cend(), [&legacyMap](const QString& tag) { return legacyMap.contains(tag); })) {
        return std::nullopt;
    }
    CutTagMigration migrated;
    for (const QString& tag : tags) {
        const auto target = legacyMap.constFind(tag);
        const QString mapped = target != legacyMap.cend() ? *target : tag;
        // Two tags can end as the same one: with x mapped to down_3, the tags x, down_3 become a
        // single down_3.
        if (!migrated.tags.contains(mapped)) {
            migrated.tags.append(mapped);
        }
        // Only mapped tags may set the pin; a system down tag already on the cut does not. While
        // downOfTag gives nothing, the next legacy tag is tried.
        if (target != legacyMap.cend() && !migrated.downPinned) {
            migrated.downPinned = downOfTag(mapped);
        }
    }
    // An existing pin wins. The result is then left empty, which means "no new pin", not "remove
    // the pin".
    if (downPinned) {
        migrated.downPinned.reset();
    }
    return migrated;
}
