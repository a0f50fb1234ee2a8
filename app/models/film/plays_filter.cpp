/*
 * Describes a plays filter in words and derives changed copies of it. describe leaves out the game
 * while isEmpty counts it, so a filter with only a game is not empty yet has an empty description.
 */
#include "plays_filter.h"

#include <QList>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString ordinal(int n)
{
    switch (n) {
    case 1: return u"1st"_s;
    case 2: return u"2nd"_s;
    case 3: return u"3rd"_s;
    case 4: return u"4th"_s;
    default: return QString::number(n);
    }
}

} // namespace

bool PlaysFilter::isEmpty() const
{
    return tags.isEmpty() && sides.isEmpty() && downs.isEmpty() && !gameId;
}

QString PlaysFilter::describe() const
{
    QStringList parts;
    if (!tags.isEmpty()) {
        QString part = QString::number(tags.size()) + (tags.size() == 1 ? u" tag"_s : u" tags"_s);
        // With a single tag, all and any mean the same, so the match is named from two tags on.
        if (tags.size() >= 2) {
            part += tagMatch == TagMatch::all ? u" (all)"_s : u" (any)"_s;
        }
        parts.append(part);
    }
    if (!sides.isEmpty()) {
        QStringList sorted(sides.cbegin(), sides.cend());
        // A QSet has no fixed order; sorting makes equal filters read the same.
        std::sort(sorted.begin(), sorted.end());
        parts.append(sorted.join(u'/'));
    }
    if (!downs.isEmpty()) {
        QList<int> sorted(downs.cbegin(), downs.cend());
        // Sorted as numbers before they become words: 3 and 1 give "1st down/3rd down".
        std::sort(sorted.begin(), sorted.end());
        QStringList words;
        for (const int down : sorted) {
            words.append(ordinal(down) + u" down"_s);
        }
        parts.append(words.join(u'/'));
    }
    return parts.join(u" · "_s);
}

PlaysFilter PlaysFilter::copyWith(const Changes& changes) const
{
    PlaysFilter copy = *this;
    if (changes.tags) {
        copy.tags = *changes.tags;
    }
    if (changes.tagMatch) {
        copy.tagMatch = *changes.tagMatch;
    }
    if (changes.sides) {
        copy.sides = *changes.sides;
    }
    if (changes.downs) {
        copy.downs = *changes.downs;
    }
    // An absent gameId means "keep the game", so removing it needs this flag of its own, which is
    // tested first.
    if (changes.clearGame) {
        copy.gameId.reset();
    } else if (changes.gameId) {
        copy.gameId = changes.gameId;
    }
    return copy;
}
