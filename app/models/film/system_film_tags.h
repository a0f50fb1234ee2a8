#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The seven film tags every team has, with fixed ids. The down tags and "first_down_gained" are
// derived from the sequence of plays and rewritten after cut edits; "flag" and "red_zone" are set
// by users, and "flag" also takes part in the down chain.

struct SystemFilmTag {
    QLatin1StringView id;
    QLatin1StringView label;
};

inline constexpr QLatin1StringView kFirstDownGainedTagId("first_down_gained");
inline constexpr QLatin1StringView kFlagTagId("flag");
inline constexpr QLatin1StringView kRedZoneTagId("red_zone");

// In this order; the labels every tag display uses and the tag documents are written with.
inline constexpr std::array<SystemFilmTag, 7> systemTagLabels{{
    {QLatin1StringView("down_1"), QLatin1StringView("1st")},
    {QLatin1StringView("down_2"), QLatin1StringView("2nd")},
    {QLatin1StringView("down_3"), QLatin1StringView("3rd")},
    {QLatin1StringView("down_4"), QLatin1StringView("4th")},
    {kFirstDownGainedTagId, QLatin1StringView("1st down gained")},
    {kFlagTagId, QLatin1StringView("Flag")},
    {kRedZoneTagId, QLatin1StringView("Red Zone")},
}};

bool isSystemTagId(QStringView id);
// The label of a system tag; nothing for any other id.
std::optional<QString> systemTagLabel(QStringView id);
// "down_1" .. "down_4" and "first_down_gained": the tags that the down chain writes.
bool isDerivedTagId(QStringView id);
