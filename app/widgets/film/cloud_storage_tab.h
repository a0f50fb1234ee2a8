#pragma once

#include <app/controllers/film/cloud_storage_controller.h>

#include <QString>
#include <QWidget>

#include <memory>

class AppIconButton;
class CircularProgressIndicator;
class CloudStorageDialogs;
class CloudStorageList;
class FilmService;
class FilmStorageBar;
class QLabel;
class QScrollArea;
class TeamService;

// The film room's third tab for editors: every video of the team in one scrolling list, top to
// bottom: the storage bar; "n assets in the cloud" with, for the own team only, the menu
// "storage-menu" ("Recover missing film"); then "Couldn't load cloud storage." after a stream
// failure, a progress indicator while loading, "Nothing in the cloud yet. Upload a game to
// start." when there is nothing, or the groups "Not in any game", "In games" and "Recorded takes"
// with a row per film (CloudStorageList); 88 px of space below the last row.
//
// What it shows and does is its CloudStorageController's (made with the tab, from the film
// service's games and watch services and the team service, which must outlive the tab); the row
// menus, rename and delete dialogs are CloudStorageDialogs over the tab. Messages go to the
// window's transient-message host.
class CloudStorageTab : public QWidget {
    Q_OBJECT
public:
    using Options = CloudStorageController::Options;

    CloudStorageTab(FilmService& film, TeamService& teams, QString teamId, Options options = {},
                    QWidget* parent = nullptr);
    ~CloudStorageTab() override;

    CloudStorageController* controller() const { return m_controller; }

    // Views, for tests and pictures.
    FilmStorageBar* storageBar() const { return m_bar; }
    QLabel* assetCount() const { return m_count; }
    AppIconButton* storageMenuButton() const { return m_menuButton; }
    QLabel* message() const { return m_message; }
    CircularProgressIndicator* progress() const { return m_progress; }
    CloudStorageList* rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTextColors();
    void onListState();
    void onMenuRequested(const QString& videoId, QPoint globalAt, bool fromButton);

    CloudStorageController* m_controller = nullptr;
    std::unique_ptr<CloudStorageDialogs> m_dialogs;
    QScrollArea* m_scroll = nullptr;
    FilmStorageBar* m_bar = nullptr;
    QLabel* m_count = nullptr;
    AppIconButton* m_menuButton = nullptr;
    QLabel* m_message = nullptr;
    CircularProgressIndicator* m_progress = nullptr;
    CloudStorageList* m_rows = nullptr;
};
