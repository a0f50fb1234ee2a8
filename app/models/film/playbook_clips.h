#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/film/game_clip_counts.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// What the playbook's clip screens decide without a window: which of a team's clips count for a
// playbook play, and the texts of a play's clip list.
namespace playbook_clips {

inline constexpr char16_t kLoadFailed[] = u"Couldn't load film for this play.";
inline constexpr char16_t kNoFilm[] = u"No film linked to this play yet.";
// The line under kNoFilm: how a play gets film.
inline constexpr char16_t kNoFilmHint[] = u"Link a play to a clip in the editor, then Save to Cloud.";
inline constexpr char16_t kSetupFailed[] = u"Couldn't load film clips.";

// The clips of each play, in the order of `clips`: a clip counts only when its game is one of
// `gameIds` (the playbook mode's games, so the other mode's games and deleted games never count)
// and it names a play.
QHash<QString, QList<CloudClip>> groupByPlay(const QList<CloudClip>& clips, const QSet<QString>& gameIds);

// The number of clips of each play over the games' counts, with the same rule: only the counts
// of `gameIds` add up.
QHash<QString, qint64> countByPlay(const QList<GameClipCounts>& counts, const QSet<QString>& gameIds);

// The play's name, or "Film clips" when it has none.
QString playClipsTitle(const QString& playName);

} // namespace playbook_clips
