#pragma once

#include <app/models/play.h>
#include <app/models/play_tag.h>

#include <QList>
#include <QString>

#include <optional>

// The rules of the save dialog, apart from its widgets.
//
// The dialog names its kind "Defense" (a defense), else "Formation" (a formation), else "Play". Tags
// are matched by name: tapping a tag-order chip removes every applied tag of that name, or applies
// the tag-order entry while fewer than 5 tags are applied (with 5 it does nothing). Applied tags
// that the tag order lacks stay applied and count. A new tag's name is at most 20 characters as
// typed and is stored trimmed; a name of only spaces makes no tag. Choosing the chosen folder
// again clears the choice.
struct SavePlayDialogModel {
    static constexpr int kMaxTags = 5;
    static constexpr int kMaxTagNameLength = 20;

    static QString kindWord(bool isFormation, bool isDefense);
    // "Save " and the kind word.
    static QString title(bool isFormation, bool isDefense);
    // The kind word, ": " and the play's name ("Untitled" with no play loaded).
    static QString nameLine(bool isFormation, bool isDefense, const std::optional<Play>& play);
    // What the success message says.
    static QString savedMessage(bool isFormation);

    static bool isApplied(const QList<PlayTag>& tags, const QString& name);
    static QList<PlayTag> toggled(const QList<PlayTag>& tags, const PlayTag& entry);
    static bool canAddTag(const QList<PlayTag>& tags);
    // "<count>/5 applied"; empty with no tag applied.
    static QString appliedText(const QList<PlayTag>& tags);
    // The tag the new-tag sheet makes of a typed name; nothing for a blank name.
    static std::optional<PlayTag> newTag(const QString& typedName, TagColor color);

    static std::optional<QString> toggledFolder(const std::optional<QString>& chosen, const QString& folderId);
    // "<count> plays", also for one play.
    static QString playCountText(qsizetype count);

    // Where a chip dragged along the row lands, in the list-reorder convention (the index counts
    // positions before the chip is taken out): the number of chips whose resting centre lies left of
    // the dragged chip's centre, its own resting place included.
    static int dropIndex(const QList<double>& restingCenters, double draggedCenter);
    // Whether moving the chip at `oldIndex` to `newIndex` (list-reorder convention) changes the order.
    static bool movesChip(int oldIndex, int newIndex, int count);
};
