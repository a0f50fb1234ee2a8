#pragma once

#include <app/models/film/game.h>
#include <app/models/film/upload_job.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppCard;
class CircularProgressIndicator;
class FilmTrimHost;
class FilmUploadManager;

// The content of the game upload sheet: the title "Upload film for " + the game's title, a line
// on how uploads resume, and the row "Choose a video file" (key "upload-pick-file"), replaced by a
// spinner while busy. Choosing the row picks a file through the desktop host, checks that it can
// be read ("Couldn't read that file." otherwise), and queues the whole game's upload on the shared
// queue; the sheet then closes with the started job. A cancelled picker leaves the sheet open and
// not busy; a failure shows "Couldn't start the upload: " and the error and keeps it open.
class GameUploadSheet : public QWidget {
    Q_OBJECT
public:
    // Called with the started job; the sheet closes there.
    using OnStarted = std::function<void(const UploadJob& job)>;

    GameUploadSheet(Game game, QString teamId, FilmTrimHost* host, FilmUploadManager* manager, OnStarted onStarted,
                    QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    AppCard* pickRow() const { return m_pickRow; }

private:
    void setBusy(bool busy);
    QCoro::Task<void> pickLocal();

    Game m_game;
    QString m_teamId;
    QPointer<FilmTrimHost> m_host;
    QPointer<FilmUploadManager> m_manager;
    OnStarted m_onStarted;
    bool m_busy = false;
    AppCard* m_pickRow = nullptr;
    CircularProgressIndicator* m_spinner = nullptr;
};

// Opens the game upload sheet over the context's screen, on the window's shared upload queue and
// desktop host; answers the started job, or nothing when the sheet was dismissed (an upload that
// was already started goes on).
QCoro::Task<std::optional<UploadJob>> showGameUploadSheet(QWidget* context, Game game, QString teamId);
