#pragma once

#include <app/models/film/playlist.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class AppButton;
class PlaylistsController;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace platform {
class CloudApp;
} // namespace platform

// The reels of the active team for one playbook mode ("Reels"): one row per reel with its clip
// count, opened with a click; editors also get "New reel" and a delete button per row. Shown on the
// dark film theme.
class PlaylistsScreen : public QWidget {
    Q_OBJECT
public:
    // The screen makes its FilmService and TeamService on `cloud` when it is first shown (none: the
    // signed-in application's).
    explicit PlaylistsScreen(QString mode, platform::CloudApp* cloud = nullptr, QWidget* parent = nullptr);
    ~PlaylistsScreen() override;

    PlaylistsController* controller() const { return m_controller; }
    // "loading", "message" or "list".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Services;
    class Prompts;

    void attach();
    void refresh();
    void placeButton();
    void openReel(const QString& teamId, const Playlist& playlist, bool canEdit);

    QString m_mode;
    platform::CloudApp* m_cloud = nullptr;
    std::shared_ptr<Services> m_services;
    std::unique_ptr<Prompts> m_prompts;
    PlaylistsController* m_controller = nullptr;
    QWidget* m_content = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_messagePage = nullptr;
    QLabel* m_messageTitle = nullptr;
    QLabel* m_messageDetail = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_list = nullptr;
    AppButton* m_newReel = nullptr;
};
