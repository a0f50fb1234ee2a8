#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/film/playlist_item.h>

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the reel screens decide without a window: the key of a reel item, the texts of the reels
// list, of a reel's rows and of the reel player's caption, and how the screen's order of a reel is
// laid over the stored list when it is saved.

// The item's key: gameId + ":" + clipId.
QString reelItemKey(const PlaylistItem& item);

// The two lines of an empty reels list: "No reels yet." and, for editors, how to make one, for
// players where their coaches' reels appear.
struct ReelsEmptyText {
    QString title;
    QString detail;
};
ReelsEmptyText reelsEmptyText(bool canEdit);

// One row of a reel: its 1-based place, its item, and its clip when the clip could be read. A row
// without a clip is a "Missing clip" (deleted clip or game): it stays in the reel until removed.
struct ReelRow {
    int position = 0;
    PlaylistItem item;
    std::optional<CloudClip> clip;

    bool isMissing() const { return !clip.has_value(); }
    // "Play " + number + " · " + unit, or "Missing clip".
    QString title() const;
    // The season (when there is one) and the tags, joined by " · "; "Clip no longer available"
    // for a missing clip.
    QString subtitle() const;
};
QList<ReelRow> reelRows(const QList<PlaylistItem>& items, const QHash<QString, CloudClip>& clipsByKey);

// The clips of the items in order, leaving out items without a clip ("Play all").
QList<CloudClip> reelOrderedClips(const QList<PlaylistItem>& items, const QHash<QString, CloudClip>& clipsByKey);

// The items without every item equal to `item`.
QList<PlaylistItem> reelItemsWithout(QList<PlaylistItem> items, const PlaylistItem& item);

// The list a save writes: the screen's items that are still stored, in the screen's order, then
// the stored items the screen never knew (`known`: every item the screen has seen), in their
// stored order, so that clips another coach added meanwhile survive and clips the screen removed,
// or another coach removed, stay out.
QList<PlaylistItem> mergedReelItems(const QList<PlaylistItem>& screen, const QList<PlaylistItem>& known,
                                    const QList<PlaylistItem>& stored);

// "Clip " + (index + 1) + " of " + count, then " · " + unit when there is one and " · " + the tags
// joined by ", " when there are some.
QString reelPlayerCaption(int index, int count, const CloudClip& clip);
