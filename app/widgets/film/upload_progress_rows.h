#pragma once

#include <app/models/film/film_video.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class FilmUploadManager;
class QVBoxLayout;
class UploadProgressRow;
struct UploadJob;

// The progress rows of the shared upload queue for one place: with a tape, that tape's uploads;
// otherwise every upload that is not a take, and with a game only that game's (upload_rows::jobsFor).
// The rows follow the queue: a job appears when it is queued or loaded, changes with every
// notification and leaves on cancel or dismiss. Without a job to show the view takes no space.
//
// Without a manager it uses the window's shared queue (ProviderRegistry), found when it is first
// shown.
class UploadProgressRows : public QWidget {
    Q_OBJECT
public:
    explicit UploadProgressRows(std::optional<QString> gameId = std::nullopt, std::optional<QString> tapeId = std::nullopt,
                                FilmUploadManager* manager = nullptr, QWidget* parent = nullptr);

    // The rows shown, top to bottom.
    QList<UploadProgressRow*> rows() const;
    // The statuses of take documents by take id, where the place follows them (the tape editor):
    // a done take's row then says whether the take is ready or failed.
    void setTakeStatuses(const QHash<QString, QString>& statusByTakeId);
    // The names of take rows by take id, where the place knows what each take is for.
    void setTakeTitles(const QHash<QString, QString>& titleByTakeId);
    // The statuses of video documents by video id, where the place follows them (the film room): a
    // done game upload's row then says whether its film is ready, as soon as it is.
    void setVideoStatuses(const QHash<QString, FilmVideoStatus>& statusByVideoId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attach(FilmUploadManager* manager);
    void rebuild();
    // Keeps `next` in `held` and has every row take what the place now says of its job; nothing
    // when it says what it said.
    template <typename T>
    void keepAndApply(QHash<QString, T>& held, const QHash<QString, T>& next);
    // Hands the row what the place says of its job: its take's status and title, its video's status.
    void applyTo(UploadProgressRow* row) const;

    std::optional<QString> m_gameId;
    std::optional<QString> m_tapeId;
    QPointer<FilmUploadManager> m_manager;
    bool m_attached = false;
    QVBoxLayout* m_layout = nullptr;
    QHash<QString, UploadProgressRow*> m_rows;
    QStringList m_order;
    QHash<QString, QString> m_takeStatuses;
    QHash<QString, QString> m_takeTitles;
    QHash<QString, FilmVideoStatus> m_videoStatuses;
};
