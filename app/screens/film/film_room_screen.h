#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppButton;
class AppIconButton;
class AppTopBar;
class CappedScrollArea;
class ConfirmDialogPrompts;
class FilmAddDialogs;
class FilmGamesGrid;
class FilmRoomController;
class FilmService;
class NewTapeBanner;
class QLabel;
class QStackedWidget;
class QTabBar;
class TeamService;
class UploadProgressRows;
struct FilmRoomRoute;

// The hub of a team's film for one playbook mode ("flag" or "tackle"), under the film dark theme:
// the app bar "Film Room" with the team's name under it and its actions Team, Teach tapes, Reels
// and Playbook; the Add button for editors; and, once the team is resolved, the tabs "Games",
// "Plays" and, for editors, "Cloud storage" (key "film-room-tabs"). The games tab holds the
// upload rows of every upload that is not a take, the new-tape banner, the storage bar, and the
// grid of the team's games of the mode. A failed resolution shows "Couldn't open the Film Room."
// with "Try again".
//
// The screen lays out, binds and paints; its state, commands and flows are its
// FilmRoomController's, made when the screen is first shown (the shared upload queue and image
// loader are found then). The film and team services the controller uses come from the window's
// FilmScope.
class FilmRoomScreen : public QWidget {
    Q_OBJECT
public:
    explicit FilmRoomScreen(QString mode, QWidget* parent = nullptr);
    ~FilmRoomScreen() override;

    const QString& mode() const { return m_mode; }
    // Null until the screen is first shown.
    FilmRoomController* controller() const { return m_controller; }

    // ---- What the user sees and presses (tests drive the screen through these) ----
    AppTopBar* topBar() const { return m_topBar; }
    QLabel* teamNameLabel() const { return m_teamName; }
    AppIconButton* addButton() const { return m_add; }
    QTabBar* tabs() const { return m_tabs; }
    // The body's message ("Couldn't open the Film Room."), shown alone with "Try again".
    QLabel* messageLabel() const { return m_message; }
    AppButton* retryButton() const { return m_retry; }
    UploadProgressRows* uploadRows() const { return m_uploadRows; }
    NewTapeBanner* banner() const { return m_banner; }
    // Where the games tab's storage bar goes, and the cloud storage tab's page.
    QWidget* storageBarSlot() const { return m_storageBarSlot; }
    QWidget* storageTabSlot() const { return m_storageTabSlot; }
    FilmGamesGrid* grid() const { return m_grid; }
    // The games area's message, empty-state title and line.
    QLabel* gamesMessage() const { return m_gamesMessage; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyLine() const { return m_emptyLine; }
    // Which page of the games area shows: "loading", "message", "empty" or "grid".
    QString gamesPage() const;
    // Which page of the body shows: "loading", "message" or "tabs".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBody(QWidget* parent);
    QWidget* buildGamesTab(QWidget* parent);
    void attach();
    void refresh();
    void navigate(const FilmRoomRoute& route);
    void placeAddButton();
    // The tape editor on a tape just made by the add flows.
    void openTapeEditor(const QString& teamId, const QString& tapeId);
    // Makes the storage bar and the pending uploads for the resolved team (again when the team, or
    // whether it offers recovery, changed), and empties the Plays and Cloud storage pages, which
    // are made when their tab is first shown (placeTabPage).
    void placeStorageViews();
    // Makes the page of the tab at `index` for the resolved team unless it is made already: the
    // Plays and Cloud storage tabs read their own data, which waits until the coach asks for it
    // so that the games come first.
    void placeTabPage(int index);
    void placePlaysPage();
    void placeCloudStoragePage();

    QString m_mode;
    // The window's FilmScope's services, held while the screen lives; flows that still wait when
    // the screen closes keep what they call until they end.
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    FilmRoomController* m_controller = nullptr;
    std::unique_ptr<ConfirmDialogPrompts> m_prompts;
    std::unique_ptr<FilmAddDialogs> m_addDialogs;

    QWidget* m_content = nullptr;
    AppTopBar* m_topBar = nullptr;
    QLabel* m_teamName = nullptr;
    AppIconButton* m_teamButton = nullptr;
    AppIconButton* m_tapesButton = nullptr;
    AppIconButton* m_reelsButton = nullptr;
    AppIconButton* m_playbookButton = nullptr;
    AppIconButton* m_add = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_bodyLoading = nullptr;
    QWidget* m_bodyMessage = nullptr;
    QLabel* m_message = nullptr;
    AppButton* m_retry = nullptr;
    QWidget* m_bodyTabs = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_tabPages = nullptr;
    QWidget* m_storageTabSlot = nullptr;
    QWidget* m_playsSlot = nullptr;
    UploadProgressRows* m_uploadRows = nullptr;
    NewTapeBanner* m_banner = nullptr;
    CappedScrollArea* m_panels = nullptr;
    QWidget* m_storageBarSlot = nullptr;
    // The team (and recovery) the storage views were made for.
    QString m_storageViewsKey;
    // Whether the Plays and Cloud storage pages are made for that team.
    bool m_playsPlaced = false;
    bool m_cloudStoragePlaced = false;
    // The pending link uploads' place; their panel is made with the storage views.
    QWidget* m_pendingUploads = nullptr;
    QStackedWidget* m_games = nullptr;
    QWidget* m_gamesLoading = nullptr;
    QLabel* m_gamesMessage = nullptr;
    QWidget* m_gamesEmpty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyLine = nullptr;
    FilmGamesGrid* m_grid = nullptr;
};
