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

// The reels of the active team for one playbook mode ("Reels"): one row per reel with its clip
// count, opened with a click; editors also get "New reel" and a delete button per row. Shown on the
// dark film theme.
class PlaylistsScreen : public QWidget {
    Q_OBJECT
public:
    // The screen takes its services from the window's FilmScope when it is first shown.
    explicit PlaylistsScreen(QString mode, QWidget* parent = nullptr);
    ~PlaylistsScreen() override;

    PlaylistsController* controller() const { return m_controller; }
    // "loading", "message" or "list".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Prompts;

    void attach();
    void refresh();
    void placeButton();
    void openReel(const QString& teamId, const Playlist& playlist, bool canEdit);

    QString m_mode;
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
