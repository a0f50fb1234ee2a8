/*
 * Composes the texts of the plays browser from cuts, games and the filter. Tags are split between
 * two chips: downChip shows the down, and tagChips shows the rest through tagLabel. The summary
 * builds on PlaysFilter::describe, while the add-all button goes by PlaysFilter::isEmpty.
 */
#include "plays_tab_texts.h"

#include <app/models/film/film_downs.h>
#include <app/models/film/system_film_tags.h>
#include <app/models/week_label.h>

using namespace Qt::StringLiterals;

namespace plays_tab_texts {

QString tagLabel(const QString& tagId, const QHash<QString, QString>& teamLabels)
{
    const auto team = teamLabels.constFind(tagId);
    // A team label wins as soon as the tag has an entry, even an empty one.
    if (team != teamLabels.cend()) {
        return *team;
    }
    if (const std::optional<QString> system = systemTagLabel(tagId)) {
        return *system;
    }
    return tagId;
}

QString summary(qsizetype visibleCount, const PlaysFilter& filter)
{
    QString text = QString::number(visibleCount) + (visibleCount == 1 ? u" play"_s : u" plays"_s);
    const QString description = filter.describe();
    // A filter with only a game has no description, so 12 rows then read just "12 plays".
    if (!description.isEmpty()) {
        text += u" · "_s + description;
    }
    return text;
}

QString addAllLabel(AddTarget target, const PlaysFilter& filter)
{
    if (target == AddTarget::section) {
        return u"Add all to section"_s;
    }
    // A filter with only a game is not empty, so it gives "Add all filtered".
    return filter.isEmpty() ? u"Add all to tape"_s : u"Add all filtered"_s;
}

QString addOneLabel(AddTarget target)
{
    return target == AddTarget::section ? u"Add to section"_s : u"Add to tape…"_s;
}

QString addedMessage(qsizetype count)
{
    return u"Added "_s + QString::number(count) + (count == 1 ? u" play"_s : u" plays"_s) + u" to the tape"_s;
}

QString gameHeader(const Game& game)
{
    return game.week.isEmpty() ? game.title() : QString(game.title() + u" · "_s + weekLabel(game.week));
}

QString sideChip(const FilmCut& cut)
{
    if (!cut.side) {
        return {};
    }
    const QString& side = *cut.side;
    // A side that is set but not one of the three codes still gets a chip, the dash, unlike a cut
    // without a side.
    return side == u"O"_s || side == u"D"_s || side == u"ST"_s ? side : u"—"_s;
}

QString downChip(const FilmCut& cut)
{
    const std::optional<int> down = downFromTags(cut.tags);
    if (!down) {
        return {};
    }
    // The tag id is rebuilt from the number, 3 giving "down_3", so the label comes from the system
    // tags; team labels are not consulted.
    const QString tagId = u"down_"_s + QString::number(*down);
    return systemTagLabel(tagId).value_or(QString());
}

QStringList tagChips(const FilmCut& cut, const QHash<QString, QString>& teamLabels)
{
    QStringList chips;
    for (const QString& tag : cut.tags) {
        // Down tags are skipped because downChip covers the down.
        if (!downOfTag(tag)) {
            chips.append(tagLabel(tag, teamLabels));
        }
    }
    return chips;
}

QString timeRange(const FilmCut& cut)
{
    return formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec);
}

QString noPlaysText(bool canEdit)
{
    return canEdit ? u"No plays yet. Open a game and tap Split to cut it into plays — every play from every game "
                     u"shows up here."_s
                   : u"No plays yet. Plays your coaches split from game film show up here."_s;
}

} // namespace plays_tab_texts
