/*
 * Supplies the wording of the save dialog and the rules behind its tag, folder and chip-row
 * controls. The functions keep no state: each works out a new value from its arguments, and the
 * caller stores what comes back. The title and the name line share one kind word, and the tag
 * toggle builds on the name match and the tag limit.
 */
#include "save_play_dialog_model.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString SavePlayDialogModel::kindWord(bool isFormation, bool isDefense)
{
    // Defense is tested first, so it wins when both flags are set.
    if (isDefense) {
        return u"Defense"_s;
    }
    return isFormation ? u"Formation"_s : u"Play"_s;
}

QString SavePlayDialogModel::title(bool isFormation, bool isDefense)
{
    return u"Save "_s + kindWord(isFormation, isDefense);
}

QString SavePlayDialogModel::nameLine(bool isFormation, bool isDefense, const std::optional<Play>& play)
{
    return kindWord(isFormation, isDefense) + u": "_s + (play ? play->name : u"Untitled"_s);
}

QString SavePlayDialogModel::savedMessage(bool isFormation)
{
    return isFormation ? u"Formation saved successfully"_s : u"Play saved successfully"_s;
}

bool SavePlayDialogModel::isApplied(const QList<PlayTag>& tags, const QString& name)
{
    return std::any_of(tags.cbegin(), tags.cend(), [&name](const PlayTag& tag) { return tag.name == name; });
}

QList<PlayTag> SavePlayDialogModel::toggled(const QList<PlayTag>& tags, const PlayTag& entry)
{
    // Removal is decided before the limit is looked at, so a tag can still be taken off when five
    // are applied.
    if (isApplied(tags, entry.name)) {
        QList<PlayTag> kept;
        for (const PlayTag& tag : tags) {
            if (tag.name != entry.name) {
                kept.append(tag);
            }
        }
        return kept;
    }
    if (!canAddTag(tags)) {
        return tags;
    }
    QList<PlayTag> grown = tags;
    grown.append(entry);
    return grown;
}

bool SavePlayDialogModel::canAddTag(const QList<PlayTag>& tags)
{
    return tags.size() < kMaxTags;
}

QString SavePlayDialogModel::appliedText(const QList<PlayTag>& tags)
{
    return tags.isEmpty() ? QString() : QString::number(tags.size()) + u"/5 applied"_s;
}

std::optional<PlayTag> SavePlayDialogModel::newTag(const QString& typedName, TagColor color)
{
    // The cut comes before the trim, so leading spaces use up the 20 characters: 20 spaces
    // followed by "Red" leave nothing and make no tag.
    const QString name = typedName.left(kMaxTagNameLength).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return PlayTag{name, color};
}

std::optional<QString> SavePlayDialogModel::toggledFolder(const std::optional<QString>& chosen, const QString& folderId)
{
    // An empty optional is never equal to a string, so with no folder chosen the given one is
    // chosen.
    if (chosen == folderId) {
        return std::nullopt;
    }
    return folderId;
}

QString SavePlayDialogModel::playCountText(qsizetype count)
{
    return QString::number(count) + u" plays"_s;
}

int SavePlayDialogModel::dropIndex(const QList<double>& restingCenters, double draggedCenter)
{
    // With resting centres 10, 50 and 90, a chip dragged to 60 has two centres to its left and
    // gets index 2.
    return static_cast<int>(std::count_if(restingCenters.cbegin(), restingCenters.cend(),
                                          [draggedCenter](double center) { return center < draggedCenter; }));
}

bool SavePlayDialogModel::movesChip(int oldIndex, int newIndex, int count)
{
    // The index right after the chip also leaves it in place: from 1 in a row of 3, indexes 1 and
    // 2 change nothing, while 0 and 3 (the end) do.
    return oldIndex >= 0 && oldIndex < count && newIndex >= 0 && newIndex <= count && newIndex != oldIndex
           && newIndex != oldIndex + 1;
}
