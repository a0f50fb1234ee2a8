#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/list_update.h>

#include <platform/documents/timestamp.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>

// Small builders of film values for the model tests.
namespace film_test {

// A stored timestamp `seconds` after the epoch.
inline platform::Timestamp at(qint64 seconds)
{
    return platform::Timestamp::fromMicros(seconds * 1000 * 1000);
}

inline QVariant stored(const platform::Timestamp& time)
{
    return QVariant::fromValue(time);
}

inline QVariant integer(qint64 value)
{
    return QVariant(value);
}

inline FilmCut cut(const QString& id, double start, double end, std::optional<QString> side = std::nullopt,
                   QStringList tags = {}, std::optional<int> downPinned = std::nullopt)
{
    FilmCut c;
    c.id = id;
    c.gameId = QStringLiteral("g1");
    c.videoId = QStringLiteral("v1");
    c.startSec = start;
    c.endSec = end;
    c.side = std::move(side);
    c.tags = std::move(tags);
    c.downPinned = downPinned;
    return c;
}

inline FilmCut deletedCut(const QString& id, double start, double end)
{
    FilmCut c = cut(id, start, end);
    c.deleted = true;
    return c;
}

inline FilmTapeTake take(const QString& id, std::optional<QString> cutId, const QString& status, qint64 createdSeconds,
                         std::optional<QString> sectionId = std::nullopt)
{
    FilmTapeTake t;
    t.id = id;
    t.cutId = std::move(cutId);
    t.sectionId = std::move(sectionId);
    t.videoId = QStringLiteral("video-") + id;
    t.status = status;
    t.createdAt = at(createdSeconds);
    return t;
}

// The ids of a list of cuts or tapes, in order.
template <typename T>
QStringList idsOf(const QList<T>& items)
{
    QStringList ids;
    for (const T& item : items) {
        ids.append(item.id);
    }
    return ids;
}

// The value `after` of a game's cuts with how far it is the same as `before` from the start and
// from the end, as the cuts stream hands it over.
inline ListUpdate<FilmCut> updateFrom(const QList<FilmCut>& before, const QList<FilmCut>& after)
{
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < common && before.at(head) == after.at(head)) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < common - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail)) {
        ++tail;
    }
    return {after, head, tail};
}

inline FilmTape tape(const QStringList& cutIds, const QString& mode = QStringLiteral("cuts"))
{
    FilmTape t;
    t.id = QStringLiteral("t1");
    t.cutIds = cutIds;
    t.sections = {TapeSection{QStringLiteral("main"), QString(), cutIds}};
    t.mode = mode;
    return t;
}

} // namespace film_test
