#pragma once

#include <app/models/play_enums.h>

#include <QList>
#include <QString>

#include <optional>

// Values that a playbook repeats from play to play (a position's label, a tag's name, a route's
// per-segment styles and tips), shared as they are decoded: Qt's strings and lists share their data
// implicitly, so handing back the first copy seen of an equal value costs a book of thousands of
// plays one allocation per distinct value instead of one per use. A shared value changes like any
// other (a change detaches it).
//
// Decoding runs on several threads at once, so each thread keeps its own table of the values it
// has seen. A table takes at most kMaxEntries values, and only short ones (kMaxTextLength,
// kMaxListLength); anything else is handed back as it came, so a book of unique values costs no
// more than before.
namespace shared_decoded_values {

constexpr qsizetype kMaxEntries = 4096;
constexpr qsizetype kMaxTextLength = 40;
constexpr qsizetype kMaxListLength = 32;

QString text(QString value);
QList<LineStyle> styles(QList<LineStyle> value);
QList<std::optional<LineTip>> tips(QList<std::optional<LineTip>> value);

} // namespace shared_decoded_values
