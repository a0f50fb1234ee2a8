/*
 * Decides which plays the picker lists, how the selection changes, and what the count, button and
 * size field say. The selection is an ordered list that the caller holds: each change returns a
 * new list, and print numbers are read from its order. Plays are compared by id throughout, so a
 * play edited since it was selected still counts as the same one.
 */
#include "wristband_picker.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace wristband_picker {

namespace {

constexpr double kMinSize = 25.0;
constexpr double kMaxSize = 100.0;

bool containsPlay(const QList<Play>& plays, const QString& id)
{
    return std::any_of(plays.cbegin(), plays.cend(), [&id](const Play& play) { return play.id == id; });
}

} // namespace

QList<Play> filterPlays(const QList<Play>& source, const QString& search, const QSet<QString>& tags)
{
    QList<Play> result;
    for (const Play& play : source) {
        if (!search.isEmpty() && !play.name.contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        // One shared tag is enough: with Red and Blue asked for, a play tagged only Red stays in
        // the list.
        if (!tags.isEmpty()
            && std::none_of(play.tags.cbegin(), play.tags.cend(), [&tags](const PlayTag& tag) { return tags.contains(tag.name); })) {
            continue;
        }
        result.append(play);
    }
    return result;
}

QStringList tagNames(const QList<Play>& plays)
{
    QStringList names;
    for (const Play& play : plays) {
        for (const PlayTag& tag : play.tags) {
            if (!names.contains(tag.name)) {
                names.append(tag.name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

QList<Play> toggled(const QList<Play>& selection, const Play& play)
{
    QList<Play> result = selection;
    const auto at = std::find_if(result.begin(), result.end(), [&play](const Play& p) { return p.id == play.id; });
    if (at != result.end()) {
        // Leaving is possible at any size; only joining is held to the limit, so with 24 selected
        // a further play changes nothing.
        result.erase(at);
    } else if (result.size() < kMaxPlays) {
        result.append(play);
    }
    return result;
}

QList<Play> withAllSelected(const QList<Play>& selection, const QList<Play>& filtered)
{
    QList<Play> result = selection;
    for (const Play& play : filtered) {
        // With 22 plays selected and five more in the filter, the first two join and the loop
        // stops.
        if (result.size() >= kMaxPlays) {
            break;
        }
        // The check runs against the growing result, so a play listed twice in the filter joins
        // once.
        if (!containsPlay(result, play.id)) {
            result.append(play);
        }
    }
    return result;
}

QList<Play> withAllDeselected(const QList<Play>& selection, const QList<Play>& filtered)
{
    QList<Play> result;
    for (const Play& play : selection) {
        if (!containsPlay(filtered, play.id)) {
            result.append(play);
        }
    }
    return result;
}

int printNumber(const QList<Play>& selection, const QString& playId)
{
    for (qsizetype i = 0; i < selection.size(); ++i) {
        if (selection.at(i).id == playId) {
            // Numbers follow the order of selection, so taking out the second of three plays turns
            // number 3 into number 2.
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

QString countText(qsizetype selected)
{
    return u"%1 of %2 selected"_s.arg(selected).arg(kMaxPlays);
}

QString exportLabel(qsizetype selected, bool exporting)
{
    // A running export wins over the count, even when nothing is selected.
    if (exporting) {
        return u"Generating PDF\u2026"_s;
    }
    if (selected == 0) {
        return u"Select plays to export"_s;
    }
    return u"Export PDF (%1 %2)"_s.arg(selected).arg(selected == 1 ? u"play"_s : u"plays"_s);
}

double storedSize(const std::optional<double>& stored)
{
    // Non-finite values are caught before the clamp, because NaN compares false with both bounds
    // and would pass through it.
    if (!stored || !std::isfinite(*stored)) {
        return kMaxSize;
    }
    return std::clamp(*stored, kMinSize, kMaxSize);
}

std::optional<double> typedSize(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return std::clamp(value, kMinSize, kMaxSize);
}

} // namespace wristband_picker
