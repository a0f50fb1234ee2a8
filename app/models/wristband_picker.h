#pragma once

#include <app/models/play.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the wristband print screen's play picker: which plays it lists, the selection of at
// most kMaxPlays plays (a play's print number is its place in the selection + 1), and the texts
// of its count and export button.
namespace wristband_picker {

inline constexpr int kMaxPlays = 24;

// The plays whose name contains `search` (ignoring case, when not empty) and, when `tags` is not
// empty, that carry at least one tag named in it; in source order.
QList<Play> filterPlays(const QList<Play>& source, const QString& search, const QSet<QString>& tags);

// The names of every tag of the plays, each once, sorted by character code.
QStringList tagNames(const QList<Play>& plays);

// The selection with `play` toggled: a selected play (matched by id) leaves; an unselected one is
// appended while fewer than kMaxPlays are selected.
QList<Play> toggled(const QList<Play>& selection, const Play& play);
// Appends every filtered play not yet selected, in filtered order, while fewer than kMaxPlays are
// selected.
QList<Play> withAllSelected(const QList<Play>& selection, const QList<Play>& filtered);
// Removes every selected play that is among the filtered plays; the others stay.
QList<Play> withAllDeselected(const QList<Play>& selection, const QList<Play>& filtered);
// The print number of the play (its place in the selection + 1), or 0 when it is not selected.
int printNumber(const QList<Play>& selection, const QString& playId);

// "3 of 24 selected".
QString countText(qsizetype selected);
// "Generating PDF…" while exporting, "Select plays to export" with none selected, else
// "Export PDF (1 play)" / "Export PDF (n plays)".
QString exportLabel(qsizetype selected, bool exporting);

// The stored card size: 100 when absent, unreadable or not finite, else clamped to 25..100.
double storedSize(const std::optional<double>& stored);
// The size typed in the size dialog: the number clamped to 25..100, or nothing when the text is not
// a finite number.
std::optional<double> typedSize(const QString& text);

} // namespace wristband_picker
