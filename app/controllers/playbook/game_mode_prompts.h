#pragma once

#include <app/models/play_group.h>

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the coach tapped in game mode's folder drawer.
struct GameModeDrawerChoice {
    enum class Kind { allPlays, folder, exit };
    Kind kind = Kind::allPlays;
    // The folder tapped (Kind::folder).
    QString groupId;

    bool operator==(const GameModeDrawerChoice&) const = default;
};

// Game mode's questions: the set-up before the browser opens, and the folder drawer.
class GameModePrompts {
public:
    virtual ~GameModePrompts() = default;

    // "Set Up Game Mode": every folder, in stored order, checked; answers the ids of the folders
    // the coach unchecked (possibly none), or nothing when cancelled.
    virtual QCoro::Task<std::optional<QSet<QString>>> chooseFoldersLeftOut(QList<PlayGroup> groups) = 0;
    // The folder drawer of the narrow layout: "All Plays" and the kept folders, the one shown
    // marked, and "Exit"; answers the coach's tap, or nothing when dismissed.
    virtual QCoro::Task<std::optional<GameModeDrawerChoice>> chooseInFolderDrawer(QList<PlayGroup> keptFolders,
                                                                                   std::optional<QString> shownGroupId) = 0;
};
