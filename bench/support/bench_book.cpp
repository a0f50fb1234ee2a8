/*
 * Builds plays of one fixed shape and keeps their encoded JSON by book size, so benchmarks sharing
 * a size pay for encoding once. bookElementsOf makes the plays in index order from one sequential
 * id source and one timestamp. The cache has no lock, so calls must not overlap across threads.
 */
#include <bench/support/bench_book.h>

#include <app/models/json_codec.h>

#include <platform/clock.h>

#include <map>

using namespace Qt::StringLiterals;

namespace bench_book {

// Asks `uuids` for 31 ids in a fixed order: the play, its 20 players, then its 10 routes.
Play makePlay(int index, platform::UuidSource& uuids, const LocalDateTime& now)
{
    Play play(uuids.newUuid(), now);
    play.name = u"Play %1"_s.arg(index);
    play.tags = {PlayTag{u"Red zone"_s, TagColor::red}, PlayTag{u"Tag %1"_s.arg(index % 17), TagColor::green}};
    play.notes.generalNotes = u"Read the safety, then the flat."_s;
    for (int p = 0; p < kPlayers; ++p) {
        play.players.append(Player{.id = uuids.newUuid(),
                                   .position = {0.05 * p, 0.5 + 0.01 * p},
                                   .color = QColor::fromRgba(0xFF1078D2),
                                   .label = u"P%1"_s.arg(p),
                                   .playerPosition = PlayerPosition::receiver});
    }
    // Route r belongs to player r, so kRoutes must not exceed kPlayers.
    for (int r = 0; r < kRoutes; ++r) {
        PlayRoute route{.id = uuids.newUuid(), .playerId = play.players.at(r).id, .color = QColor::fromRgba(0xFF000000)};
        for (int k = 0; k < 5; ++k) {
            route.points.append({0.1 * r + 0.013 * k, 0.6 - 0.07 * k});
        }
        // Five points make four segments, hence four entries in both lists.
        route.segmentStyles = QList<LineStyle>{LineStyle::solid, LineStyle::dashed, LineStyle::solid, LineStyle::squiggly};
        route.segmentTips = QList<std::optional<LineTip>>{std::nullopt, std::nullopt, std::nullopt, LineTip::arrow};
        play.routes.append(route);
    }
    return play;
}

const platform::JsonListElements& bookElementsOf(int count)
{
    static std::map<int, platform::JsonListElements> books;
    // A new size gets an empty list here; map references stay valid as other sizes are added.
    platform::JsonListElements& elements = books[count];
    if (elements.isEmpty()) {
        platform::SequentialUuidSource uuids;
        const LocalDateTime now = LocalDateTime::now(platform::Clock::system());
        for (int i = 0; i < count; ++i) {
            elements.append(encodeJson(makePlay(i, uuids, now)));
        }
    }
    return elements;
}

} // namespace bench_book
