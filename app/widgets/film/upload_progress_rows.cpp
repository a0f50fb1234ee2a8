#include "upload_progress_rows.h"

#include <app/models/film/upload_rows.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_upload_manager.h>
#include <app/widgets/film/upload_progress_row.h>

#include <QVBoxLayout>

namespace {

// What `byTakeId` holds for the job's take; none for game film or a take it does not know.
std::optional<QString> ofTake(const QHash<QString, QString>& byTakeId, const UploadJob& job)
{
    if (!job.takeId) {
        return std::nullopt;
    }
    const auto found = byTakeId.constFind(*job.takeId);
    return found != byTakeId.constEnd() ? std::optional<QString>(*found) : std::nullopt;
}

} // namespace

UploadProgressRows::UploadProgressRows(std::optional<QString> gameId, std::optional<QString> tapeId,
                                       FilmUploadManager* manager, QWidget* parent)
    : QWidget(parent), m_gameId(std::move(gameId)), m_tapeId(std::move(tapeId))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 0, 12, 0);
    m_layout->setSpacing(0);
    // Without a manager the shared queue is found when the view is first shown; until then it
    // holds nothing and takes no space.
    if (manager != nullptr) {
        attach(manager);
    }
}

void UploadProgressRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_attached) {
        attach(ProviderRegistry::lookup<FilmUploadManager>(this));
    }
}

void UploadProgressRows::attach(FilmUploadManager* manager)
{
    m_attached = true;
    m_manager = manager;
    if (m_manager) {
        connect(m_manager, &FilmUploadManager::changed, this, &UploadProgressRows::rebuild);
    }
    rebuild();
}

QList<UploadProgressRow*> UploadProgressRows::rows() const
{
    QList<UploadProgressRow*> shown;
    for (const QString& id : m_order) {
        shown.append(m_rows.value(id));
    }
    return shown;
}

void UploadProgressRows::setTakeStatuses(const QHash<QString, QString>& statusByTakeId)
{
    if (statusByTakeId == m_takeStatuses) {
        return;
    }
    m_takeStatuses = statusByTakeId;
    for (UploadProgressRow* row : std::as_const(m_rows)) {
        row->setTakeStatus(takeStatusOf(row->job()));
    }
}

void UploadProgressRows::setTakeTitles(const QHash<QString, QString>& titleByTakeId)
{
    if (titleByTakeId == m_takeTitles) {
        return;
    }
    m_takeTitles = titleByTakeId;
    for (UploadProgressRow* row : std::as_const(m_rows)) {
        row->setTakeTitle(takeTitleOf(row->job()));
    }
}

std::optional<QString> UploadProgressRows::takeTitleOf(const UploadJob& job) const
{
    return ofTake(m_takeTitles, job);
}

void UploadProgressRows::setVideoStatuses(const QHash<QString, FilmVideoStatus>& statusByVideoId)
{
    if (statusByVideoId == m_videoStatuses) {
        return;
    }
    m_videoStatuses = statusByVideoId;
    for (UploadProgressRow* row : std::as_const(m_rows)) {
        row->setVideoStatus(videoStatusOf(row->job()));
    }
}

std::optional<FilmVideoStatus> UploadProgressRows::videoStatusOf(const UploadJob& job) const
{
    if (job.takeId || job.videoId.isEmpty()) {
        return std::nullopt;
    }
    const auto found = m_videoStatuses.constFind(job.videoId);
    return found != m_videoStatuses.constEnd() ? std::optional<FilmVideoStatus>(*found) : std::nullopt;
}

std::optional<QString> UploadProgressRows::takeStatusOf(const UploadJob& job) const
{
    return ofTake(m_takeStatuses, job);
}

void UploadProgressRows::rebuild()
{
    const QList<UploadJob> jobs =
        m_manager ? upload_rows::jobsFor(m_manager->jobs(), m_gameId, m_tapeId) : QList<UploadJob>();
    QStringList order;
    QHash<QString, UploadProgressRow*> kept;
    for (const UploadJob& job : jobs) {
        UploadProgressRow* row = m_rows.take(job.id);
        if (row == nullptr) {
            row = new UploadProgressRow(job, m_manager, this);
        } else {
            row->setJob(job);
        }
        row->setTakeStatus(takeStatusOf(job));
        row->setTakeTitle(takeTitleOf(job));
        row->setVideoStatus(videoStatusOf(job));
        kept.insert(job.id, row);
        order.append(job.id);
    }
    for (UploadProgressRow* gone : std::as_const(m_rows)) {
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    if (order != m_order) {
        // Each row 8 pixels below what precedes it.
        while (m_layout->count() > 0) {
            delete m_layout->takeAt(0);
        }
        for (const QString& id : order) {
            m_layout->addSpacing(8);
            m_layout->addWidget(m_rows.value(id));
        }
        m_order = order;
    }
    setVisible(!order.isEmpty());
}
