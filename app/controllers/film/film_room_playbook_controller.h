#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/cloud_clip.h>
#include <app/models/play.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class FilmClipsService;
class FilmGamesService;
class ModePlaybook;
class PlaybookPlaysModel;
class TeamService;

// The film room's playbook without its widgets: the plays of one mode's playbook, narrowed by a
// search, each with the number of the team's clips that show it, and the way to a play's clips.
//
// Set-up runs once, when the controller is made: the active team, then the server's clip counts
// of the team's games and the team's games of the mode, read together once (a few small documents
// instead of every clip); counts of other games (the other mode's, deleted ones) do not add up.
// Until it ends the set-up is "loading"; a failure ends it as "failed" with "Couldn't load film
// clips." and no counts, and the plays still open their (empty) clip lists. Counts do not follow
// later changes of clips or games.
//
// Opening a play with clips reads that play's clips of the mode's games (newest first) and hands
// them on; a play without clips opens with none and no read. Should that read fail, the play opens
// with no list given, so its screen reads the clips itself and says so if it cannot. Taps while a
// play is being opened are ignored.
//
// The plays follow the playbook at once, and so does the search (trimmed, case-insensitive, on
// the play's name).
class FilmRoomPlaybookController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<ModePlaybook> library;
        FilmClipsService* clips = nullptr;
        FilmGamesService* games = nullptr;
        TeamService* teams = nullptr;
    };
    enum class Setup { loading, ready, failed };

    FilmRoomPlaybookController(Dependencies dependencies, QString mode, QObject* parent = nullptr);
    ~FilmRoomPlaybookController() override;

    const QString& mode() const { return m_mode; }
    // The plays shown, in the playbook's order.
    PlaybookPlaysModel* plays() const { return m_plays; }
    bool showsNoPlays() const;
    const QString& searchText() const { return m_search; }
    void setSearchText(const QString& text);

    Setup setup() const { return m_setup; }
    // "Couldn't load film clips." after a failed set-up, else empty.
    QString setupText() const;
    // The play's number of clips (0 until the set-up is ready).
    qint64 clipCount(const QString& playId) const { return m_countsByPlay.value(playId); }
    // "1 clip", "3 clips"; empty for a play without clips.
    QString badgeText(const QString& playId) const;
    // Asks to open the play's clips (also when it has none).
    void openPlay(const Play& play);
    // A play's clips are being read to open them.
    bool isOpeningPlay() const { return m_opening; }

signals:
    void stateChanged();
    // The counts are known (once, after the set-up).
    void countsChanged();
    // `clips` is none when they could not be read here.
    void playClipsRequested(const Play& play, const std::optional<QList<CloudClip>>& clips, const QString& mode);

private:
    static QCoro::Task<void> runSetup(QPointer<FilmRoomPlaybookController> self, Dependencies dependencies, QString mode);
    static QCoro::Task<void> openWithClips(QPointer<FilmRoomPlaybookController> self, FilmClipsService* clips,
                                           QString teamId, QSet<QString> gameIds, Play play, QString mode);
    void refreshPlays();

    Dependencies m_dependencies;
    QString m_mode;
    PlaybookPlaysModel* m_plays = nullptr;
    QString m_search;
    Setup m_setup = Setup::loading;
    QString m_teamId;
    QSet<QString> m_gameIds;
    QHash<QString, qint64> m_countsByPlay;
    bool m_opening = false;
};
