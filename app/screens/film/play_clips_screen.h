#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/play.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class FilmService;
class TeamService;
class AppTopBar;
class FilmClipList;
class FilmClipRow;
class PlayClipsController;
class PlayThumbnail;
class QLabel;
class QStackedWidget;

// The film clips of one playbook play: the play's name ("Film clips" without one) over its
// diagram (340 high, corners of radius 8), then the clip rows, the spinner, "Couldn't load film
// for this play." or "No film linked to this play yet." over how to link film. Shown under the film dark theme; the
// controller does the deciding. Clips handed in are shown as they are; none given, the active
// team's clips of the play are read once.
class PlayClipsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiagramHeight = 340;

    PlayClipsScreen(Play play, std::optional<QList<CloudClip>> clips, QString mode, QWidget* parent = nullptr);
    ~PlayClipsScreen() override;

    PlayClipsController* controller() const { return m_controller; }
    // ---- What the user sees and presses (tests drive the screen through these) ----
    QString title() const;
    // "loading", "failed", "empty" or "list".
    QString page() const;
    QLabel* messageLabel() const { return m_message; }
    PlayThumbnail* diagram() const { return m_diagram; }
    QList<FilmClipRow*> rows() const;

private:
    void start();
    void refresh();
    void openPlayer(const QList<CloudClip>& clips, int index);

    Play m_play;
    std::optional<QList<CloudClip>> m_given;
    QString m_mode;
    // The window's FilmScope's services, held while the screen lives.
    std::shared_ptr<FilmService> m_films;
    std::shared_ptr<TeamService> m_teams;
    PlayClipsController* m_controller = nullptr;
    AppTopBar* m_topBar = nullptr;
    PlayThumbnail* m_diagram = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    FilmClipList* m_list = nullptr;
};
