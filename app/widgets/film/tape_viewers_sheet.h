#pragma once

#include <app/models/film/film_tape.h>
#include <app/models/film/game_watch_summary.h>
#include <app/models/film/tapes_list.h>
#include <app/models/film/team_member.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class FilmWatchService;
class NetworkImageLoader;
class QLabel;
class QVBoxLayout;
class TeamService;

// "Who watched" of a tape: each member of the team with how much of the tape they saw, live from
// the tape's watch summary and the members, most seconds first. A member who has not watched reads
// "Hasn't watched", dimmed; the others show their share, time, last watch and skipped cuts, and a
// ring with the share (green at 100). Until a stream delivers (or when it fails) the sheet shows
// an empty summary or no members.
class TapeViewersSheet : public QWidget {
    Q_OBJECT
public:
    // Both services may be null (tests feed the stream events themselves); they outlive the sheet.
    TapeViewersSheet(QString teamId, FilmTape tape, FilmWatchService* watch, TeamService* team,
                     QWidget* parent = nullptr);
    ~TapeViewersSheet() override;

    void summaryChanged(const GameWatchSummary& summary);
    void membersChanged(const QList<TeamMember>& members);

    const QList<TapeViewerEntry>& entries() const { return m_entries; }

private:
    void rebuild();
    QWidget* makeRow(const TapeViewerEntry& entry);
    QCoro::Task<void> loadPhoto(QPointer<QWidget> avatar, QString address);

    QString m_teamId;
    FilmTape m_tape;
    std::unique_ptr<NetworkImageLoader> m_images;
    GameWatchSummary m_summary;
    QList<TeamMember> m_members;
    QList<TapeViewerEntry> m_entries;
    FilmSubscription m_summaryStream;
    FilmSubscription m_membersStream;
    QLabel* m_summaryLine = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_rowsBox = nullptr;
};

// Opens the tape's "Who watched" in a bottom sheet resting at 0.7 of the height (draggable between
// 0.4 and 0.95); completes when it closes.
QCoro::Task<void> showTapeViewersSheet(QWidget* context, FilmTape tape, QString teamId, FilmWatchService* watch,
                                       TeamService* team);
