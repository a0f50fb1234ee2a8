#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/play.h>

#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class GameModePrompts;
class ModePlaybook;
class PlaybookFoldersModel;
class PlaybookPlaysModel;
class PlaybookTagsModel;

// Where game mode sends the coach (GameModeController::navigationRequested).
struct GameModeRoute {
    enum class Destination {
        play, // the designer in game mode on the play opened (ModePlaybook::openForGame ran first)
        exit, // back to where game mode was entered from
    };
    Destination destination = Destination::play;
    // The folder shown when the play was opened.
    std::optional<QString> groupId;

    bool operator==(const GameModeRoute&) const = default;
};
Q_DECLARE_METATYPE(GameModeRoute)

// Game mode without its widgets: the read-only browser of the flag playbook for the sideline. It
// shows the flag plays (of type play) narrowed by folder, tags and a name search, and opens each in
// the designer's game mode; it changes nothing in the playbook.
//
// The folders left out for this game (chosen in the set-up, chooseFoldersLeftOut) are not listed,
// and a play shows only when no folder lists it or a kept folder does (game_mode_library decides).
// The folder shown, the tags and the search live as long as the controller; every change of them
// or of the library updates the three models row by row (the grid's plays, the kept folders with
// the one shown, the tags of the visible plays with those selected) and emits stateChanged().
//
// Commands (QActions, named for lookups): "showFolders" (the drawer, narrow layout only),
// "openSearch", "closeSearch", "clearSearch" (while there is a search), "showAllPlays", "exit".
class GameModeController : public ScreenController {
    Q_OBJECT
public:
    GameModeController(QPointer<ModePlaybook> library, QSet<QString> excludedGroupIds, QObject* parent = nullptr);
    ~GameModeController() override;

    // The set-up before game mode opens: asks which folders to leave out (with no folders, asks
    // nothing and answers none). Answers nothing when cancelled or without a library.
    static QCoro::Task<std::optional<QSet<QString>>> chooseFoldersLeftOut(QPointer<ModePlaybook> library,
                                                                         GameModePrompts* prompts);

    // The screen's drawer; the screen sets it before the coach can act.
    void setPrompts(GameModePrompts* prompts) { m_prompts = prompts; }

    ModePlaybook* library() const { return m_library; }
    const QSet<QString>& excludedGroupIds() const { return m_excluded; }
    // The folder shown; none for All Plays.
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    // "All Plays" or the folder's name as it was when it was chosen.
    const QString& title() const { return m_title; }
    const QSet<QString>& selectedTagNames() const { return m_selectedTags; }
    bool isSearchOpen() const { return m_searchOpen; }
    const QString& searchText() const { return m_search; }

    // The window's width decides the layout (playbook_library::isWideLayout).
    void setWindowWidth(int width);
    bool isWideLayout() const { return m_wide; }

    PlaybookPlaysModel* plays() const { return m_plays; }
    PlaybookFoldersModel* folders() const { return m_folders; }
    PlaybookTagsModel* tags() const { return m_tags; }
    // The plays the grid shows now, and the names of the tag row.
    const QList<Play>& shownPlays() const;
    QStringList availableTagNames() const;
    // "3 plays", of the plays shown; nothing while the book is still being read.
    QString countText() const;
    bool showsEmptyState() const;
    QString emptyStateText() const;
    // The count beside All Plays: every visible play.
    qsizetype allPlaysCount() const { return m_allPlaysCount; }

    // What the coach does (the commands run these too).
    void showAllPlays();
    void showFolder(const QString& groupId);
    void toggleTag(const QString& name);
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);
    void openPlay(const QString& playId);
    void exit();
    // The drawer of the narrow layout, awaited by tests; the command starts it detached.
    QCoro::Task<void> showFolderDrawer();

signals:
    // The title, the count, the search or the layout changed.
    void stateChanged();
    void navigationRequested(const GameModeRoute& route);

private:
    void _makeCommands();
    void _refresh();
    void _refreshCommands();
    // Whether the mode's plays are still being read (the grid fills when they are in).
    bool _isWaitingForPlays() const;

    QPointer<ModePlaybook> m_library;
    const QSet<QString> m_excluded;
    GameModePrompts* m_prompts = nullptr;
    std::optional<QString> m_selectedGroupId;
    QString m_title;
    QSet<QString> m_selectedTags;
    bool m_searchOpen = false;
    QString m_search;
    bool m_wide = false;
    qsizetype m_allPlaysCount = 0;

    PlaybookPlaysModel* m_plays;
    PlaybookFoldersModel* m_folders;
    PlaybookTagsModel* m_tags;
};
