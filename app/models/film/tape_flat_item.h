#pragma once

#include <app/models/film/tape_section.h>

#include <QString>

#include <optional>

// One row of the tape editor's flat list: a section's header row, or one of its plays.
struct TapeFlatItem {
    TapeSection section;
    // None for the section's header row.
    std::optional<QString> playId;

    bool isHeader() const { return !playId.has_value(); }

    friend bool operator==(const TapeFlatItem&, const TapeFlatItem&) = default;
};
