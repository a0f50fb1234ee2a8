/*
 * Decides which plays a playbook grid shows and how it is laid out, and composes the counts and
 * messages around it. Both filter functions build one PlayFilter per call and run each candidate
 * play through it, so they agree on what folder, search and tags mean. The functions keep no state
 * between calls; toggleMember() changes the list it is given, the others return new values.
 */
#include "playbook_library.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace playbook_library {

bool isWideLayout(int windowWidth)
{
    return windowWidth > kNarrowLayoutMaxWidth;
}

int gridColumnCount(double availableWidth)
{
    // Widths of 650, 300 and 1500 give 3, 1 and 7 whole cells, and the clamp turns these into 3, 2
    // and 6 columns. A negative width counts as 0 and so gets the minimum.
    const double columns = std::floor(std::max(availableWidth, 0.0) / kGridCellTargetWidth);
    // Clamping while the value is still a double keeps the cast to int in range, however large the
    // width.
    return static_cast<int>(std::clamp(columns, double(kGridMinColumns), double(kGridMaxColumns)));
}

namespace {

// What filterPlays() keeps of a play.
class PlayFilter {
public:
    // Does the work that is the same for every play once: lowers the query and turns the folder's
    // and the filter's lists into sets, so that keeps() needs only a hash lookup for each
    // identifier or tag.
    PlayFilter(const QList<PlayGroup>& groups, const std::optional<QString>& selectedGroupId, const QString& searchQuery,
               const QStringList& selectedTags)
        : m_query(searchQuery.toLower()), m_tags(selectedTags.cbegin(), selectedTags.cend())
    {
        if (selectedGroupId) {
            // Creates an empty set before the folder is looked up. If no group has the identifier,
            // the set stays empty and keeps() refuses every play, whereas an unset optional would
            // let all of them through.
            m_folderIds.emplace();
            const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                            [&](const PlayGroup& each) { return each.id == *selectedGroupId; });
            if (group != groups.cend()) {
                *m_folderIds = QSet<QString>(group->playIds.cbegin(), group->playIds.cend());
            }
        }
    }

    // The three conditions must all hold, and one that isn't in use lets the play pass. The search
    // ignores case, but a tag must match its name exactly.
    bool keeps(const Play& play) const
    {
        if (m_folderIds && !m_folderIds->contains(play.id)) {
            return false;
        }
        if (!m_query.isEmpty() && !play.name.toLower().contains(m_query)) {
            return false;
        }
        return m_tags.isEmpty() || std::any_of(play.tags.cbegin(), play.tags.cend(),
                                               [&](const PlayTag& tag) { return m_tags.contains(tag.name); });
    }

private:
    // Unset means no folder is selected; set but empty means a folder without plays.
    std::optional<QSet<QString>> m_folderIds;
    QString m_query;
    QSet<QString> m_tags;
};

} // namespace

QList<Play> filterPlays(const QList<Play>& plays, const QList<PlayGroup>& groups,
                        const std::optional<QString>& selectedGroupId, const QString& searchQuery,
                        const QStringList& selectedTags)
{
    if (!selectedGroupId && searchQuery.isEmpty() && selectedTags.isEmpty()) {
        // Nothing filters: the same list, shared rather than copied play by play.
        return plays;
    }
    const PlayFilter filter(groups, selectedGroupId, searchQuery, selectedTags);
    QList<Play> shown;
    for (const Play& play : plays) {
        if (filter.keeps(play)) {
            shown.append(play);
        }
    }
    return shown;
}

// Has no shortcut for the case without filters, unlike filterPlays(), because the type must still
// be tested for every item.
QList<Play> filterItems(const QList<Play>& items, PlayType type, const QList<PlayGroup>& groups,
                        const std::optional<QString>& selectedGroupId, const QString& searchQuery,
                        const QStringList& selectedTags)
{
    const PlayFilter filter(groups, selectedGroupId, searchQuery, selectedTags);
    QList<Play> shown;
    for (const Play& play : items) {
        // The type is compared first, so items of other types never cost a lower-cased copy of
        // their name.
        if (play.type == type && filter.keeps(play)) {
            shown.append(play);
        }
    }
    return shown;
}

QString itemCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" item"_s : u" items"_s);
}

QString selectedCountText(qsizetype count)
{
    return QString::number(count) + u" selected"_s;
}

QString emptyStateText(bool folderShown)
{
    return folderShown ? u"No plays in this folder"_s : u"No plays yet"_s;
}

QString deleteTagsTitle(qsizetype count)
{
    // Only a count of exactly 1 drops the number; 0 gives "Delete 0 tags?".
    return count == 1 ? u"Delete tag?"_s : u"Delete "_s + QString::number(count) + u" tags?"_s;
}

QString deleteTagsButtonText(qsizetype count)
{
    return u"Delete ("_s + QString::number(count) + u")"_s;
}

QString deletePlayMessage(const QString& playName)
{
    return u"Are you sure you want to delete \""_s + playName + u"\"?"_s;
}

QString deletePlaysMessage(qsizetype count)
{
    return u"Are you sure you want to delete "_s + QString::number(count) + u" play(s)?"_s;
}

QString playsDuplicatedMessage(qsizetype count)
{
    return QString::number(count) + u" play"_s + (count >= 2 ? u"s"_s : QString()) + u" duplicated"_s;
}

QString accountInitial(const std::optional<QString>& displayName, const std::optional<QString>& email)
{
    // The order of this list is the order of preference. An empty display name is passed over like
    // an absent one, so the e-mail address gets its turn.
    for (const std::optional<QString>& source : {displayName, email}) {
        if (source && !source->isEmpty()) {
            return source->left(1).toUpper();
        }
    }
    return u"G"_s;
}

bool isShowablePhotoUrl(const std::optional<QString>& photoUrl)
{
    if (!photoUrl || photoUrl->isEmpty()) {
        return false;
    }
    // Strict mode makes a malformed address invalid instead of repairing it. The scheme is tested
    // as well because a relative address such as "photo.png" is valid but has none.
    const QUrl url(*photoUrl, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

void toggleMember(QStringList& list, const QString& value)
{
    // removeOne() reports whether it found the value, so one search both removes it and decides
    // whether to append. A list changed only through here never holds a value twice.
    if (!list.removeOne(value)) {
        list.append(value);
    }
}

QString deleteFolderMessage(const QString& folderName)
{
    return u"Delete \""_s + folderName + u"\"? Plays inside will not be deleted."_s;
}

QString deleteFoldersMessage(qsizetype count)
{
    return u"Are you sure you want to delete "_s + QString::number(count) +
           u" folder(s)? The plays inside will not be deleted."_s;
}

QString allPlaysInFolderMessage()
{
    return u"All plays are already in this folder"_s;
}

QList<Play> playsOutsideFolder(const QList<Play>& plays, const PlayGroup& group)
{
    QList<Play> outside;
    for (const Play& play : plays) {
        // Plays are matched by identifier, so an identifier in the folder that belongs to none of
        // the given plays has no effect.
        if (!group.playIds.contains(play.id)) {
            outside.append(play);
        }
    }
    return outside;
}

} // namespace playbook_library
