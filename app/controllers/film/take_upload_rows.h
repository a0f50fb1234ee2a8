#pragma once

#include <app/models/film/film_tape_take.h>
#include <app/services/cloud_timeout.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class FilmUploadManager;
class TimerSource;

// What a tape's upload rows show of its take uploads beyond the queue's own state: the status of
// each take as the video service reports it, and which finished rows go.
//
// A take's status only moves on: once "ready" or "failed" it stays so for its row, also when a
// later value of the takes says less or no longer holds the take (it was replaced by a newer
// take, or removed). A take upload is finished when the upload is done and its take is ready, or
// its take is gone from the tape's takes; its row is dismissed from the queue kClearAfterMs later
// (only the row: the take and its film stay). A failed take's row stays until the coach dismisses
// it.
class TakeUploadRows : public QObject {
    Q_OBJECT
public:
    static constexpr int kClearAfterMs = 4000;

    struct Dependencies {
        QPointer<FilmUploadManager> uploads;
        QString tapeId;
        // The waits before finished rows go; Qt's timers when none.
        TimerFactory timers;
    };

    explicit TakeUploadRows(Dependencies dependencies, QObject* parent = nullptr);
    ~TakeUploadRows() override;

    // The tape's takes as the takes stream gave them last.
    void setTakes(const QList<FilmTapeTake>& takes);
    // Each take's status, by take id, as the rows show it.
    const QHash<QString, QString>& statuses() const { return m_statuses; }
    // Whether the row of this job is waiting to go.
    bool isClearing(const QString& jobId) const { return m_clearing.contains(jobId); }

signals:
    void statusesChanged();

private:
    void review();

    Dependencies m_dependencies;
    bool m_takesKnown = false;
    QSet<QString> m_present;
    QHash<QString, QString> m_statuses;
    QHash<QString, std::shared_ptr<TimerSource>> m_clearing;
};
