/*
 * Groups and counts a team's clips per playbook play, restricted to the given games, and titles
 * the list.
 */
#include "playbook_clips.h"

using namespace Qt::StringLiterals;

namespace playbook_clips {

QHash<QString, QList<CloudClip>> groupByPlay(const QList<CloudClip>& clips, const QSet<QString>& gameIds)
{
    QHash<QString, QList<CloudClip>> byPlay;
    for (const CloudClip& clip : clips) {
        // The optional is tested before it is dereferenced; an empty play id counts as no play.
        if (!clip.playId || clip.playId->isEmpty() || !gameIds.contains(clip.gameId)) {
            continue;
        }
        // The first clip of a play creates its list here, so a play without clips has no key.
        byPlay[*clip.playId].append(clip);
    }
    return byPlay;
}

QHash<QString, qint64> countByPlay(const QList<GameClipCounts>& counts, const QSet<QString>& gameIds)
{
    QHash<QString, qint64> byPlay;
    for (const GameClipCounts& game : counts) {
        if (!gameIds.contains(game.gameId)) {
            continue;
        }
        for (auto it = game.plays.cbegin(); it != game.plays.cend(); ++it) {
            if (!it.key().isEmpty()) {
                byPlay[it.key()] += it.value();
            }
        }
    }
    return byPlay;
}

QString playClipsTitle(const QString& playName)
{
    // Trimming only decides whether the name is blank; otherwise it is returned with its spaces.
    return playName.trimmed().isEmpty() ? u"Film clips"_s : playName;
}

} // namespace playbook_clips
