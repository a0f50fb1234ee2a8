#pragma once

#include <QString>

// How a game's or a call sheet's week reads: "Week " and the text as given when the text, blanks
// trimmed, is a whole number (an optional sign and decimal digits, or "0x" and hexadecimal
// digits), else the text unchanged ("Playoffs").
QString weekLabel(const QString& week);
