/*
 * Keeps the state of one open drawing and runs its writes, and the frame exports, as detached
 * coroutines. save() and deleteEditing() set the saving flag, then start a task with its own copy
 * of what it needs and the current session number. When the write ends, writeEnded() compares that
 * number with the one now current to decide whether the open drawing is still the one it was
 * started for. Exports have a separate flag and don't depend on a drawing being open.
 */
#include "telestration_controller.h"

#include <app/models/film/annotated_frame.h>
#include <app/services/film_drawings_service.h>
#include <app/services/film_playback_service.h>
#include <app/services/film_service_exception.h>
#include <app/services/share_service.h>

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Hands the file on only while `shown` answers true: the share dialogs open over the screen, so
// nothing is offered once it has gone.
class ShareWhileShown : public ShareService {
public:
    ShareWhileShown(std::shared_ptr<ShareService> share, std::function<bool()> shown)
        : m_share(std::move(share)), m_shown(std::move(shown))
    {
    }

    QCoro::Task<ShareOutcome> shareFile(QByteArray bytes, QString mediaType, QString suggestedName) override
    {
        // Asked at the moment of sharing, not when the export began; a screen gone by then counts
        // as a cancelled share, not as an error.
        if (!m_shown()) {
            co_return ShareOutcome::cancelled;
        }
        ShareService* share = m_share.get();
        co_return co_await share->shareFile(std::move(bytes), std::move(mediaType), std::move(suggestedName));
    }

private:
    std::shared_ptr<ShareService> m_share;
    std::function<bool()> m_shown;
};

} // namespace

TelestrationController::TelestrationController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

TelestrationController::~TelestrationController()
{
    dispose();
}

bool TelestrationController::isShown() const
{
    // Without an isShown callback the screen counts as shown until dispose().
    return !m_disposed && (!m_dependencies.isShown || m_dependencies.isShown());
}

void TelestrationController::dispose()
{
    m_disposed = true;
}

// ---- Drawing ----

void TelestrationController::begin(double timeSec, std::optional<FilmAnnotation> existing)
{
    // From here a write still running for the previous drawing no longer matches, so its end can't
    // close or alter the new one.
    ++m_session;
    m_open = true;
    m_drawing.timeSec = timeSec;
    m_drawing.strokes = existing ? existing->strokes : QList<AnnotationStroke>();
    m_drawing.editing = std::move(existing);
    // Cleared even if an older write is still running, so the new drawing can be saved at once.
    m_drawing.saving = false;
    emit changed();
}

void TelestrationController::close()
{
    ++m_session;
    m_open = false;
    m_drawing.editing.reset();
    m_drawing.strokes = {};
    m_drawing.saving = false;
    emit changed();
}

void TelestrationController::addStroke(const AnnotationStroke& stroke)
{
    if (!m_open) {
        return;
    }
    QList<AnnotationStroke> strokes = m_drawing.strokes;
    strokes.append(stroke);
    m_drawing.strokes = std::move(strokes);
    emit changed();
}

void TelestrationController::undoStroke()
{
    if (m_open && !m_drawing.strokes.isEmpty()) {
        // Drops the newest stroke: of three, mid(0, 2) keeps the first two.
        m_drawing.strokes = m_drawing.strokes.mid(0, m_drawing.strokes.size() - 1);
        emit changed();
    }
}

void TelestrationController::clearStrokes()
{
    if (m_open && !m_drawing.strokes.isEmpty()) {
        m_drawing.strokes = {};
        emit changed();
    }
}

void TelestrationController::setTool(const QString& tool)
{
    m_drawing.tool = tool;
    emit changed();
}

void TelestrationController::setColor(const QString& color)
{
    m_drawing.color = color;
    emit changed();
}

void TelestrationController::setWidth(double width)
{
    m_drawing.width = width;
    emit changed();
}

// ---- Save and delete ----

void TelestrationController::cancel()
{
    if (m_open) {
        close();
    }
}

void TelestrationController::save()
{
    const std::optional<FilmVideo> video = m_dependencies.video ? m_dependencies.video() : std::nullopt;
    if (!m_open || !video || m_drawing.saving) {
        return;
    }
    // Comes before the service check, so an empty new drawing closes even without a service. An
    // emptied saved drawing goes on, to be deleted in saveTask().
    if (m_drawing.strokes.isEmpty() && !m_drawing.editing) {
        close();
        return;
    }
    if (m_dependencies.drawings == nullptr) {
        return;
    }
    // The play of a new drawing is the one its time falls in as the list stands now.
    std::optional<QString> cutId;
    // Only a new drawing is placed in a play; updateAnnotation() is given just the id and the
    // strokes.
    if (!m_drawing.editing && m_dependencies.cutAt) {
        cutId = m_dependencies.cutAt(m_drawing.timeSec);
    }
    // Set before the task starts: a write that finishes without waiting would already have run
    // writeEnded(), and setting the flag afterwards would leave it stuck on.
    m_drawing.saving = true;
    emit changed();
    // Drawing, session number and service go in by value, so strokes added while the write waits
    // don't reach it.
    detachTask(saveTask(*video, std::move(cutId), m_drawing, m_session, m_dependencies.drawings), this,
               QString::fromUtf16(kSaveFailed), m_dependencies.onFailure);
}

QCoro::Task<void> TelestrationController::saveTask(FilmVideo video, std::optional<QString> cutId, Drawing drawing,
                                                   int session, std::shared_ptr<FilmDrawingsService> drawings)
{
    QPointer<TelestrationController> self(this);
    const QString team = m_dependencies.teamId;
    const QString gameId = m_dependencies.gameId;
    QString failure;
    try {
        // Nothing being edited creates, an edited drawing with strokes updates, and one with none
        // left is deleted. Undoing both strokes of a saved drawing and then saving therefore
        // removes it.
        if (!drawing.editing) {
            QCoro::Task<QString> create =
                drawings->createAnnotation(team, gameId, video.id, cutId, drawing.timeSec, drawing.strokes);
            co_await std::move(create);
        } else if (!drawing.strokes.isEmpty()) {
            QCoro::Task<void> update = drawings->updateAnnotation(drawing.editing->id, drawing.strokes);
            co_await std::move(update);
        } else {
            QCoro::Task<void> remove = drawings->deleteAnnotation(drawing.editing->id);
            co_await std::move(remove);
        }
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    // The controller may have been destroyed during the wait; self is tested first because
    // isShown() reads members.
    if (!self || !isShown()) {
        co_return;
    }
    writeEnded(session, QString::fromUtf16(kSaveFailed), failure);
}

void TelestrationController::deleteEditing()
{
    if (!m_open || !m_drawing.editing || m_drawing.saving || m_dependencies.drawings == nullptr) {
        return;
    }
    // Shares the saving flag with save(), so a delete and a save can't overlap for one open
    // drawing.
    m_drawing.saving = true;
    emit changed();
    detachTask(deleteTask(m_drawing.editing->id, m_session, m_dependencies.drawings), this,
               QString::fromUtf16(kDeleteFailed), m_dependencies.onFailure);
}

QCoro::Task<void> TelestrationController::deleteTask(QString annotationId, int session,
                                                     std::shared_ptr<FilmDrawingsService> drawings)
{
    QPointer<TelestrationController> self(this);
    QString failure;
    try {
        QCoro::Task<void> remove = drawings->deleteAnnotation(annotationId);
        co_await std::move(remove);
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    // The drawing stays open with its strokes after a failure, and the coach learns why.
    writeEnded(session, QString::fromUtf16(kDeleteFailed), failure);
}

// Example: a save starts in session 3, cancel() makes it 4 and begin() makes it 5. The write ends
// with 3, so a failure is still announced, but the drawing now open is neither closed nor has its
// flag reset.
void TelestrationController::writeEnded(int session, const QString& failurePrefix, const QString& failure)
{
    if (!failure.isEmpty()) {
        emit messageRequested(failurePrefix + failure);
    }
    if (session != m_session) {
        // The drawing was cancelled or replaced meanwhile: what is open now is not this write's.
        return;
    }
    if (failure.isEmpty()) {
        close();
    } else {
        // The session is unchanged, so the same drawing can be saved or deleted again.
        m_drawing.saving = false;
        emit changed();
    }
}

// ---- Export ----

void TelestrationController::exportFrame(const FilmAnnotation& annotation)
{
    const std::optional<FilmVideo> video = m_dependencies.video ? m_dependencies.video() : std::nullopt;
    if (!video || m_exporting || m_dependencies.share == nullptr || m_dependencies.playback == nullptr) {
        return;
    }
    // Made on the first export that needs it and kept for later ones; the task holds its own share
    // of it.
    if (m_dependencies.network == nullptr) {
        m_dependencies.network = std::make_shared<QNetworkAccessManager>();
    }
    m_exporting = true;
    emit changed();
    detachTask(exportTask(*video, annotation, m_dependencies.playback, m_dependencies.share, m_dependencies.network),
               this, QString::fromUtf16(kExportFailed), m_dependencies.onFailure);
}

QCoro::Task<void> TelestrationController::exportTask(FilmVideo video, FilmAnnotation annotation,
                                                     std::shared_ptr<FilmPlaybackService> playback,
                                                     std::shared_ptr<ShareService> share,
                                                     std::shared_ptr<QNetworkAccessManager> network)
{
    QPointer<TelestrationController> self(this);
    const FrameComposer compose = m_dependencies.compose;
    const QString team = m_dependencies.teamId;
    const QString fileName = annotatedFrameFileName(m_dependencies.gameTitle, annotation.timeSec);
    QString failure;
    try {
        QCoro::Task<QString> address = playback->frameThumbnailUrl(team, video, annotation.timeSec);
        const QString url = co_await std::move(address);
        if (!self || !isShown()) {
            co_return;
        }
        // Lives in the coroutine's frame, so its address stays valid while the export waits. The
        // lambda holds the QPointer rather than a bare this, so it can still answer once the
        // controller is gone.
        ShareWhileShown shareWhileShown(share, [self] { return self && self->isShown(); });
        QCoro::Task<ShareOutcome> exported =
            exportAnnotatedFrame(network.get(), &shareWhileShown, compose, fileName, annotation.strokes, QUrl(url));
        // The outcome is dropped: a cancelled share ends the export without a message.
        co_await std::move(exported);
    } catch (const FrameExportError& error) {
        failure = error.message();
    } catch (const ShareError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = filmFailureText(error);
    }
    if (!self || !isShown()) {
        co_return;
    }
    if (!failure.isEmpty()) {
        emit messageRequested(QString::fromUtf16(kExportFailed) + failure);
    }
    // Reached after success and failure alike, which lets the next export start.
    m_exporting = false;
    emit changed();
}
