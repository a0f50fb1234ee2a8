/*
 * Joins reel items to their clips for the rows, the play order and the captions, and merges an
 * edited reel with the stored one. Items are matched by reelItemKey, so clipsByKey must be filled
 * with the same keys. reelRows keeps an item whose clip is not found, whereas reelOrderedClips
 * drops it, so an index into one list does not fit the other.
 */
#include "reel_list.h"

#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

QString reelItemKey(const PlaylistItem& item)
{
    return item.gameId + u':' + item.clipId;
}

ReelsEmptyText reelsEmptyText(bool canEdit)
{
    return {u"No reels yet."_s, canEdit ? u"Add clips from a game's clips or a play, or create one with +."_s
                                        : u"Your coaches' reels show up here."_s};
}

QString ReelRow::title() const
{
    if (!clip) {
        return u"Missing clip"_s;
    }
    return u"Play "_s + QString::number(clip->playNumber) + u" · "_s + clip->unit;
}

QString ReelRow::subtitle() const
{
    if (!clip) {
        return u"Clip no longer available"_s;
    }
    QStringList parts;
    if (!clip->season.isEmpty()) {
        parts.append(clip->season);
    }
    for (const QString& tag : clip->tags) {
        // An empty tag would otherwise leave two separators side by side.
        if (!tag.isEmpty()) {
            parts.append(tag);
        }
    }
    return parts.join(u" · "_s);
}

QList<ReelRow> reelRows(const QList<PlaylistItem>& items, const QHash<QString, CloudClip>& clipsByKey)
{
    QList<ReelRow> rows;
    rows.reserve(items.size());
    for (const PlaylistItem& item : items) {
        ReelRow row;
        // The size before the append is the zero-based place; missing clips take a number too.
        row.position = static_cast<int>(rows.size()) + 1;
        row.item = item;
        const auto found = clipsByKey.constFind(reelItemKey(item));
        if (found != clipsByKey.constEnd()) {
            row.clip = *found;
        }
        rows.append(row);
    }
    return rows;
}

QList<CloudClip> reelOrderedClips(const QList<PlaylistItem>& items, const QHash<QString, CloudClip>& clipsByKey)
{
    QList<CloudClip> clips;
    for (const PlaylistItem& item : items) {
        const auto found = clipsByKey.constFind(reelItemKey(item));
        if (found != clipsByKey.constEnd()) {
            clips.append(*found);
        }
    }
    return clips;
}

QList<PlaylistItem> reelItemsWithout(QList<PlaylistItem> items, const PlaylistItem& item)
{
    // Works on the by-value copy, so the caller's list stays as it was. Equality is decided by
    // sameAs, not by the key.
    items.removeIf([&item](const PlaylistItem& other) { return other.sameAs(item); });
    return items;
}

QList<PlaylistItem> mergedReelItems(const QList<PlaylistItem>& screen, const QList<PlaylistItem>& known,
                                    const QList<PlaylistItem>& stored)
{
    // Example: the screen shows c, a and knows a, b, c, while a, b, c, d are stored. The screen
    // pass gives c, a; b is known but gone from the screen, so it stays out; d is unknown and goes
    // last, giving c, a, d.
    QSet<QString> storedKeys;
    for (const PlaylistItem& item : stored) {
        storedKeys.insert(reelItemKey(item));
    }
    QSet<QString> knownKeys;
    for (const PlaylistItem& item : known) {
        knownKeys.insert(reelItemKey(item));
    }
    QList<PlaylistItem> merged;
    QSet<QString> placed;
    for (const PlaylistItem& item : screen) {
        const QString key = reelItemKey(item);
        // A screen item that is not in stored is dropped, so a new item has to be stored before
        // this merge to survive it.
        if (storedKeys.contains(key)) {
            merged.append(item);
            placed.insert(key);
        }
    }
    for (const PlaylistItem& item : stored) {
        const QString key = reelItemKey(item);
        // The placed test stops a second copy when a screen item is absent from known, or when
        // stored repeats an unknown item.
        if (!knownKeys.contains(key) && !placed.contains(key)) {
            merged.append(item);
            placed.insert(key);
        }
    }
    return merged;
}

QString reelPlayerCaption(int index, int count, const CloudClip& clip)
{
    QString caption = u"Clip "_s + QString::number(index + 1) + u" of "_s + QString::number(count);
    if (!clip.unit.isEmpty()) {
        caption += u" · "_s + clip.unit;
    }
    if (!clip.tags.isEmpty()) {
        caption += u" · "_s + clip.tags.join(u", "_s);
    }
    return caption;
}
