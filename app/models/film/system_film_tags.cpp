/*
 * Classifies tag ids by exact, case-sensitive comparison; isSystemTagId relies on systemTagLabel,
 * so both follow the one table.
 */
#include "system_film_tags.h"

using namespace Qt::StringLiterals;

bool isSystemTagId(QStringView id)
{
    return systemTagLabel(id).has_value();
}

std::optional<QString> systemTagLabel(QStringView id)
{
    for (const SystemFilmTag& tag : systemTagLabels) {
        if (id == tag.id) {
            return QString(tag.label);
        }
    }
    return std::nullopt;
}

bool isDerivedTagId(QStringView id)
{
    // Listed apart from systemTagLabels: a new derived tag must be added here too.
    return id == kFirstDownGainedTagId || id == "down_1"_L1 || id == "down_2"_L1 || id == "down_3"_L1 || id == "down_4"_L1;
}
