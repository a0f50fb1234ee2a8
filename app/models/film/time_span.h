#pragma once

// A time range of film in seconds: planned new cuts, deleted film, the collapsed timeline. A span
// whose end is not after its start is empty (so is one holding a value that is not a number).
struct TimeSpan {
    double start = 0.0;
    double end = 0.0;

    bool isEmpty() const { return !(end > start); }

    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};
