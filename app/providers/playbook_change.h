#pragma once

#include <QFlags>

#include <functional>

// What a change of the playbook state touched. The library is what the playbook screens show: the
// stored lists of both modes, the tag order, the default formations and the save and sync status.
// The editing state is the designer's: the open play, its mode, the tool and current styles, the
// selection, the stroke in progress, the selection rectangle, the group drag and undo.
enum class PlaybookChange { library = 0x1, editing = 0x2 };
Q_DECLARE_FLAGS(PlaybookChanges, PlaybookChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(PlaybookChanges)

// How a part of the playbook state reports a change to the object that owns it and emits the
// signals (a plain call: the parts change on every pointer update of a drag).
using PlaybookNotifier = std::function<void(PlaybookChanges what)>;
