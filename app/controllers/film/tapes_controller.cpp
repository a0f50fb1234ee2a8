/*
 * Keeps a screen's list of tape rows in step with two live streams, the tapes and the user's seen
 * marks. start() opens both; an event from either stores its part and calls rebuild(), which
 * derives the rows from both parts and emits stateChanged(), so arrival order does not matter.
 */
#include <app/controllers/film/tapes_controller.h>

#include <app/services/film_service_exception.h>
#include <app/services/film_tapes_service.h>

using namespace Qt::StringLiterals;

TapesController::TapesController(QString teamId, bool isCoach, FilmTapesService* tapes, QObject* parent)
    : ScreenController(parent), m_teamId(std::move(teamId)), m_isCoach(isCoach), m_service(tapes)
{
}

TapesController::~TapesController()
{
    dispose();
}

void TapesController::start()
{
    // A second call, or a null service, opens nothing.
    if (m_started || m_service == nullptr) {
        return;
    }
    m_started = true;
    auto onTapes = [this](const QList<FilmTape>& tapes) { tapesChanged(tapes); };
    auto onTapesError = [this](const FilmServiceException&) { tapesFailed(); };
    m_tapesStream = m_isCoach ? m_service->allTapesStream(m_teamId, this, onTapes, onTapesError)
                              : m_service->publishedTapesStream(m_teamId, this, onTapes, onTapesError);
    m_seenStream = m_service->tapesSeenStream(
        this, [this](const TapesSeen& seen) { seenChanged(seen); }, [this](const FilmServiceException&) { seenFailed(); });
    m_subscriptions += 2;
}

void TapesController::dispose()
{
    m_tapesStream.cancel();
    m_seenStream.cancel();
}

void TapesController::tapesChanged(const QList<FilmTape>& tapes)
{
    m_failed = false;
    m_tapes = tapes;
    rebuild();
}

void TapesController::tapesFailed()
{
    // Tapes already received stay in m_tapes, so their rows survive the failure.
    m_failed = true;
    rebuild();
}

void TapesController::seenChanged(const TapesSeen& seen)
{
    m_seen = seen.seen;
    rebuild();
}

void TapesController::seenFailed()
{
    m_seen.clear();
    rebuild();
}

QString TapesController::emptyText() const
{
    // An unset m_tapes means nothing has arrived, which differs from an empty list: only the
    // latter, without a failure, yields text.
    return m_tapes && m_tapes->isEmpty() && !m_failed ? tapesEmptyText(m_isCoach) : QString();
}

void TapesController::rebuild()
{
    m_rows = m_tapes && !m_tapes->isEmpty() ? tapesListRows(*m_tapes, m_seen, m_isCoach) : QList<TapeListRow>();
    emit stateChanged();
}
