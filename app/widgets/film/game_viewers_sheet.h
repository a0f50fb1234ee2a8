#pragma once

#include <app/models/film/cut_watch_summary.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/game.h>
#include <app/models/film/game_watch_summary.h>
#include <app/models/film/team_member.h>
#include <app/models/film/viewer_rows.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class FilmWatchService;
class NetworkImageLoader;
class QLabel;
class QVBoxLayout;
class TeamService;

namespace platform {
class Clock;
}

// "Who watched": how much each member of the film team has watched one game, live from the
// game's watch summary and the team's members. The header reads "Who watched · <title>" and
// "n of m coaches watched · <time> total"; then a row per viewer, most seconds first: a member who
// never watched is a dimmed row reading "Hasn't watched" that cannot be opened; a viewer who is
// no longer a member keeps a row as "Former coach". "Couldn't load viewing stats." replaces the
// rows when a stream fails, "No one on the team yet." when there are none. Opening a row shows
// the viewer's cut breakdown in a further sheet. Avatars load from http and https photo
// addresses; initials show meanwhile and otherwise.
class ViewersSheet : public QWidget {
    Q_OBJECT
public:
    ViewersSheet(QString teamId, Game game, QList<FilmCut> cuts, FilmWatchService& watch, TeamService& team,
                 const platform::Clock& clock, QWidget* parent = nullptr);
    ~ViewersSheet() override;

    const QList<ViewerRowData>& rows() const { return m_rows; }

private:
    void rebuild();
    QWidget* makeRow(const ViewerRowData& row);
    QCoro::Task<void> loadAvatar(QPointer<QWidget> avatar, QString address);
    QCoro::Task<void> openBreakdown(ViewerRowData row);

    QString m_teamId;
    Game m_game;
    QList<FilmCut> m_cuts;
    FilmWatchService& m_watch;
    const platform::Clock& m_clock;
    std::unique_ptr<NetworkImageLoader> m_images;
    GameWatchSummary m_summary;
    QList<TeamMember> m_members;
    bool m_failed = false;
    QList<ViewerRowData> m_rows;
    FilmSubscription m_summaryStream;
    FilmSubscription m_membersStream;

    QLabel* m_summaryLine = nullptr;
    QVBoxLayout* m_body = nullptr;
    QList<QWidget*> m_bodyWidgets;
};

// One viewer's seconds on each cut of the game, live from the per-cut summaries: "<name> · <title>",
// "<time> total · n of m cuts seen", then a row per cut with an eye (open and green when seen) or
// "This game has no cuts yet.".
class CutBreakdownSheet : public QWidget {
    Q_OBJECT
public:
    CutBreakdownSheet(QString teamId, Game game, QList<FilmCut> cuts, ViewerRowData row, FilmWatchService& watch,
                      QWidget* parent = nullptr);

private:
    void rebuild(const QMap<QString, CutWatchSummary>& summaries);

    QList<FilmCut> m_cuts;
    ViewerRowData m_row;
    FilmSubscription m_stream;
    QLabel* m_summaryLine = nullptr;
    QVBoxLayout* m_body = nullptr;
    QList<QWidget*> m_bodyWidgets;
};

// Opens "Who watched" over the context's screen in a bottom sheet resting at 0.7 of the height,
// between 0.4 and 0.95; completes when it closes.
QCoro::Task<void> showGameViewersSheet(QWidget* context, QList<FilmCut> cuts, FilmWatchService& watch, TeamService& team,
                                       Game game, QString teamId);
