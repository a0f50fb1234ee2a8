/*
 * Builds the wording of a game card, a new-tape banner and a deletion prompt from a game's or
 * tape's fields, leaving out parts that have no value.
 */
#include "film_room_texts.h"

#include <app/models/week_label.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace film_room_texts {

QString gameCardSubtitle(const Game& game)
{
    QStringList parts;
    if (!game.week.isEmpty()) {
        parts.append(weekLabel(game.week));
    }
    if (!game.season.isEmpty()) {
        parts.append(game.season);
    }
    return parts.join(u" · "_s);
}

QString newTapeBannerText(const QList<FilmTape>& newTapes)
{
    if (newTapes.isEmpty()) {
        return {};
    }
    // Three tapes, the first titled "Red zone", give "New tape: Red zone (+2 more)"; a blank title
    // shows as "Untitled tape".
    QString text = u"New tape: "_s + newTapes.first().displayTitle();
    if (newTapes.size() > 1) {
        text += u" (+"_s + QString::number(newTapes.size() - 1) + u" more)"_s;
    }
    return text;
}

QString deleteGameMessage(const Game& game)
{
    return u"Delete \""_s + game.title() + u"\" and its saved clips? This can't be undone."_s;
}

} // namespace film_room_texts
