#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/film/playlist.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class AppButton;
class HoldReorderListener;
class PlaylistDetailController;
class QLabel;
class QScrollArea;
class QStackedWidget;

// One reel: its clips in order, "Missing clip" rows for clips that are gone, and "Play all". An
// editor removes a row with its remove button and moves one by holding it for a second and
// dragging it; a player sees no edit control. Shown on the dark film theme.
class PlaylistDetailScreen : public QWidget {
    Q_OBJECT
public:
    // The screen takes its reels service from the window's FilmScope when it is first shown.
    PlaylistDetailScreen(QString teamId, Playlist playlist, bool canEdit, QWidget* parent = nullptr);
    ~PlaylistDetailScreen() override;

    PlaylistDetailController* controller() const { return m_controller; }
    HoldReorderListener* list() const { return m_list; }
    // "loading", "message" or "list".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void refresh();
    void placeButton();
    void play(const QString& title, const QList<CloudClip>& clips);

    QString m_teamId;
    Playlist m_playlist;
    bool m_canEdit = false;
    PlaylistDetailController* m_controller = nullptr;
    QWidget* m_content = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QScrollArea* m_scroll = nullptr;
    HoldReorderListener* m_list = nullptr;
    AppButton* m_playAll = nullptr;
};
