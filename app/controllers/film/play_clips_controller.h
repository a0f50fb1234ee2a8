#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/cloud_clip.h>
#include <app/models/play.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FilmClipsService;
class TeamService;

// The film clips of one playbook play without their widgets: the list, read once, and who may add
// its clips to reels.
//
// Clips handed in by the caller (the film-room playbook found them already) are the list as they
// are, with no read; otherwise the active team's clips that name the play are read once, by play
// number. A failure to find the team or to read the clips becomes "Couldn't load film for this
// play."; an empty list "No film linked to this play yet." over a line on how to link film. Adding to a reel is offered to
// editors of the clips' team only (reels are edited by editors), once the membership is read.
class PlayClipsController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        FilmClipsService* clips = nullptr;
        TeamService* teams = nullptr;
    };
    enum class Body { loading, failed, empty, list };

    PlayClipsController(Dependencies dependencies, Play play, std::optional<QList<CloudClip>> clips, QString mode,
                        QObject* parent = nullptr);
    ~PlayClipsController() override;

    const Play& play() const { return m_play; }
    const QString& mode() const { return m_mode; }
    // The play's name, or "Film clips".
    QString title() const;
    Body body() const { return m_body; }
    const QList<CloudClip>& clips() const { return m_clips; }
    // The failure or empty text; empty while loading or listing.
    QString message() const;
    bool canAddToReel() const { return m_editor; }
    // Asks to open the player on the list at `index` (only a ready clip opens).
    void openClip(int index);

signals:
    void stateChanged();
    void playerRequested(const QList<CloudClip>& clips, int index);

private:
    static QCoro::Task<void> load(QPointer<PlayClipsController> self, Dependencies dependencies, QString playId);
    static QCoro::Task<void> readMembership(QPointer<PlayClipsController> self, TeamService* teams, QString teamId);
    void show(QList<CloudClip> clips);

    Dependencies m_dependencies;
    Play m_play;
    QString m_mode;
    Body m_body = Body::loading;
    QList<CloudClip> m_clips;
    bool m_editor = false;
};
