#include "tape_takes.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

qint64 createdMicros(const FilmTapeTake& take)
{
    return take.createdAt ? take.createdAt->microsSinceEpoch : 0;
}

// The newest take per key among the takes that `keyOf` gives one of `keys` to.
template <typename KeyOf>
QHash<QString, FilmTapeTake> newestBy(const QList<FilmTapeTake>& takes, const QStringList& keys, KeyOf keyOf)
{
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    QHash<QString, FilmTapeTake> newest;
    for (const FilmTapeTake& take : takes) {
        const std::optional<QString> key = keyOf(take);
        if (!key || !wanted.contains(*key)) {
            continue;
        }
        const auto found = newest.find(*key);
        if (found == newest.end()) {
            newest.insert(*key, take);
        } else if (isNewerTake(take, *found)) {
            *found = take;
        }
    }
    return newest;
}

} // namespace

bool isNewerTake(const FilmTapeTake& a, const FilmTapeTake& b)
{
    const qint64 aTime = createdMicros(a);
    const qint64 bTime = createdMicros(b);
    return aTime > bTime || (aTime == bTime && a.id > b.id);
}

QHash<QString, FilmTapeTake> latestTakeByCut(const QList<FilmTapeTake>& takes, const QStringList& cutIds)
{
    return newestBy(takes, cutIds, [](const FilmTapeTake& take) { return take.cutId; });
}

QHash<QString, FilmTapeTake> latestIntroBySection(const QList<FilmTapeTake>& takes, const QStringList& sectionIds)
{
    return newestBy(takes, sectionIds, [](const FilmTapeTake& take) {
        return take.cutId ? std::nullopt : take.sectionId;
    });
}

QString publishBlockedReason(const FilmTape& tape, const QList<FilmTapeTake>& takes)
{
    if (tape.cutIds.isEmpty()) {
        return u"Add at least one play."_s;
    }
    if (!tape.isRecorded()) {
        return QString();
    }
    const QHash<QString, FilmTapeTake> latest = latestTakeByCut(takes, tape.cutIds);
    qsizetype need = 0;
    qsizetype busy = 0;
    for (const QString& cutId : tape.cutIds) {
        const auto found = latest.constFind(cutId);
        if (found == latest.cend()) {
            ++need;
        } else if (!found->isReady()) {
            ++busy;
        }
    }
    QStringList parts;
    if (need > 0) {
        parts.append(QString::number(need) + (need == 1 ? u" play"_s : u" plays"_s) + u" still need a take"_s);
    }
    if (busy > 0) {
        parts.append(QString::number(busy) + (busy == 1 ? u" take is"_s : u" takes are"_s) + u" still uploading or processing"_s);
    }
    return parts.isEmpty() ? QString() : parts.join(u" · "_s) + u'.';
}

bool canPublishTape(const FilmTape& tape, const QList<FilmTapeTake>& takes)
{
    if (tape.cutIds.isEmpty()) {
        return false;
    }
    if (!tape.isRecorded()) {
        return true;
    }
    const QHash<QString, FilmTapeTake> latest = latestTakeByCut(takes, tape.cutIds);
    for (const QString& cutId : tape.cutIds) {
        const auto found = latest.constFind(cutId);
        if (found == latest.cend() || !found->isReady()) {
            return false;
        }
    }
    return true;
}
