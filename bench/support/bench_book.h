#pragma once

#include <app/models/play.h>

#include <platform/preferences/preferences_store.h>
#include <platform/uuid_source.h>

// The plays the benchmarks store: 20 players and 10 routes each, with tags and notes.
namespace bench_book {

constexpr int kPlayers = 20;
constexpr int kRoutes = 10;

Play makePlay(int index, platform::UuidSource& uuids, const LocalDateTime& now);
// The stored text of each play of a book of `count` plays, made once per size.
const platform::JsonListElements& bookElementsOf(int count);

} // namespace bench_book
