#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/game.h>
#include <app/models/film/plays_filter.h>

#include <QHash>
#include <QString>
#include <QStringList>

// The texts and choices of the plays browser, decided without a window.
namespace plays_tab_texts {

// How the add controls add: through the caller's callback (a tape editor's section) or through
// the add-to-tape sheet.
enum class AddTarget { tapeSheet, section };

// A tag's label: the team's film-tag label, else the system tag's, else the id itself.
QString tagLabel(const QString& tagId, const QHash<QString, QString>& teamLabels);
// The summary of the visible rows: "1 play" or "n plays", then " · " and the filter's description
// when it has one.
QString summary(qsizetype visibleCount, const PlaysFilter& filter);
// The add-all button: "Add all to section", else "Add all to tape" for the empty filter, else
// "Add all filtered".
QString addAllLabel(AddTarget target, const PlaysFilter& filter);
// The row menu's entry: "Add to tape…" or "Add to section".
QString addOneLabel(AddTarget target);
// "Added 1 play to the tape", "Added 3 plays to the tape".
QString addedMessage(qsizetype count);
// A game's header over its plays: its title, then " · " and the week label when it has a week.
QString gameHeader(const Game& game);
// The side chip of a cut: "O", "D" or "ST" as stored, any other side "—"; empty without a side.
QString sideChip(const FilmCut& cut);
// The down chip ("1st" .. "4th") of a cut carrying a down tag; empty otherwise.
QString downChip(const FilmCut& cut);
// The chips of a cut's other tags, in its order, labelled by tagLabel.
QStringList tagChips(const FilmCut& cut, const QHash<QString, QString>& teamLabels);
// The time range: formatCutTime(start) + " – " + formatCutTime(end).
QString timeRange(const FilmCut& cut);

// The list's empty texts.
QString noPlaysText(bool canEdit);
inline constexpr char16_t kNoMatches[] = u"No plays match those filters.";
inline constexpr char16_t kCutsFailed[] = u"Couldn't load the plays.";
inline constexpr char16_t kGamesFailed[] = u"Couldn't load the games.";

} // namespace plays_tab_texts
