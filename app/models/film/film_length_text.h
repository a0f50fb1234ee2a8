#pragma once

#include <QString>

#include <chrono>

// A film's length where it stands among dates and sizes (the cloud storage list, the cloud film
// picker), in units so that it never reads as a time of day: "45 s", "1 min 30 s", "3 min",
// "1 h 2 min", "2 h" (from one hour on, whole minutes; parts of a second are cut off). A negative
// length reads "0 s".
QString filmLengthText(std::chrono::seconds length);
