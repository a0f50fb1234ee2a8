/*
 * Keeps one row widget per upload job that belongs to this place and reuses it by job id, so that
 * a progress notification updates a row instead of replacing it. The queue's change signal leads
 * to rebuild(), which reads the jobs afresh, matches them with the rows held and lays them out
 * again only when their order changed. Statuses and titles arrive separately through the setters
 * and are held here, so that rows made later receive them too.
 */
#include "upload_progress_rows.h"

#include <app/models/film/upload_rows.h>
#include <app/providers/provider_registry.h>
#include <app/services/film_upload_manager.h>
#include <app/widgets/film/upload_progress_row.h>

#include <QVBoxLayout>

namespace {

// What `byId` holds for `id`; none when it holds nothing for it.
template <typename T>
std::optional<T> valueOf(const QHash<QString, T>& byId, const QString& id)
{
    const auto found = byId.constFind(id);
    return found != byId.constEnd() ? std::optional<T>(*found) : std::nullopt;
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
    // attach() sets the flag even for a null manager, so the lookup runs on the first show only.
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
    // The queue may hold jobs from before the connection, and they send no signal of their own.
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
    keepAndApply(m_takeStatuses, statusByTakeId);
}

void UploadProgressRows::setTakeTitles(const QHash<QString, QString>& titleByTakeId)
{
    keepAndApply(m_takeTitles, titleByTakeId);
}

void UploadProgressRows::setVideoStatuses(const QHash<QString, FilmVideoStatus>& statusByVideoId)
{
    keepAndApply(m_videoStatuses, statusByVideoId);
}

template <typename T>
void UploadProgressRows::keepAndApply(QHash<QString, T>& held, const QHash<QString, T>& next)
{
    if (next == held) {
        return;
    }
    // Stored before the loop, because applyTo() reads the member that `held` refers to.
    held = next;
    for (UploadProgressRow* row : std::as_const(m_rows)) {
        applyTo(row);
    }
}

void UploadProgressRows::applyTo(UploadProgressRow* row) const
{
    // Takes are known by take id; game film (no take) by its video's id.
    const UploadJob& job = row->job();
    // An id without an entry passes none, which clears what the row was told before.
    row->setTakeStatus(job.takeId ? valueOf(m_takeStatuses, *job.takeId) : std::nullopt);
    row->setTakeTitle(job.takeId ? valueOf(m_takeTitles, *job.takeId) : std::nullopt);
    row->setVideoStatus(job.takeId || job.videoId.isEmpty() ? std::nullopt : valueOf(m_videoStatuses, job.videoId));
}

void UploadProgressRows::rebuild()
{
    const QList<UploadJob> jobs =
        m_manager ? upload_rows::jobsFor(m_manager->jobs(), m_gameId, m_tapeId) : QList<UploadJob>();
    QStringList order;
    QHash<QString, UploadProgressRow*> kept;
    for (const UploadJob& job : jobs) {
        // Taking the row out of m_rows leaves there, after the loop, just the rows whose jobs are
        // gone.
        UploadProgressRow* row = m_rows.take(job.id);
        if (row == nullptr) {
            row = new UploadProgressRow(job, m_manager, this);
        } else {
            row->setJob(job);
        }
        // Reused rows need this too: the new state of the job may carry another take or video id.
        applyTo(row);
        kept.insert(job.id, row);
        order.append(job.id);
    }
    for (UploadProgressRow* gone : std::as_const(m_rows)) {
        // Hidden at once but deleted from the event loop, so that a row still on the call stack
        // outlives this call.
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    if (order != m_order) {
        // Each row 8 pixels below what precedes it.
        while (m_layout->count() > 0) {
            // Deletes the layout item or spacer only; the row widget stays a child of this view.
            delete m_layout->takeAt(0);
        }
        for (const QString& id : order) {
            m_layout->addSpacing(8);
            m_layout->addWidget(m_rows.value(id));
        }
        m_order = order;
    }
    // Hiding an empty view here also keeps it hidden when its parent is shown. The constructor
    // therefore does not rebuild without a manager: the first show event, which finds the queue,
    // would not come.
    setVisible(!order.isEmpty());
}
