#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class GameFilmController;
class QVBoxLayout;

// The game film screen's editing questions: the rename dialog, the side-and-down sheet and the
// live sheet of deleted plays.

// "Rename play" with the field "rename-field" (focused, holding `current`), "Cancel" and "Save";
// Enter in the field saves. Answers the text, or none when cancelled.
QCoro::Task<std::optional<QString>> showRenamePlayDialog(QWidget* context, QString current);

// What the side-and-down sheet closed with.
struct SideAndDownChoice {
    // A side was chosen (or the selected one cleared: none).
    bool sideChosen = false;
    std::optional<QString> side;
    // A down button (1..4) or "Auto" (0).
    std::optional<int> down;
};

Q_DECLARE_METATYPE(SideAndDownChoice)

struct SideAndDownSheetData {
    QString title;
    std::optional<QString> side;
    std::optional<int> pinned;
    QString autoSubtitle;
};

// "Side & down · <play>": the side segments ("play-side-picker", "side-O", "side-D", "side-ST"),
// the down buttons "pin-down-1".."pin-down-4" (the pinned one filled), the "Auto" row
// ("pin-down-auto", highlighted while nothing is pinned) and the note on how downs count. Answers
// none when dismissed.
QCoro::Task<std::optional<SideAndDownChoice>> showSideAndDownSheet(QWidget* context, SideAndDownSheetData data);

// "Deleted plays": one row per deleted cut of the screen ("deleted-<id>", a bin icon, the name or
// its times, its times and tags, and "Restore" keyed "restore-<id>"), or "Nothing deleted.". It
// follows the screen's cuts while it is open, so restored rows leave at once.
class DeletedPlaysSheet : public QWidget {
    Q_OBJECT
public:
    explicit DeletedPlaysSheet(GameFilmController* controller, QWidget* parent = nullptr);

private:
    void rebuild();

    GameFilmController* m_controller;
    QVBoxLayout* m_rows = nullptr;
    QString m_shownKey;
};

QCoro::Task<void> showDeletedPlaysSheet(QWidget* context, GameFilmController* controller);
