#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/tapes_list.h>
#include <app/models/film/tapes_seen.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class FilmTapesService;

// The tapes list without its widgets: a team's tapes (a coach's drafts too) with their NEW marks,
// live from two streams, each subscribed once for the life of the screen.
class TapesController : public ScreenController {
    Q_OBJECT
public:
    static constexpr char16_t kLoadFailed[] = u"Couldn't load tapes.";

    // `tapes` may be null in tests that feed the stream events themselves.
    TapesController(QString teamId, bool isCoach, FilmTapesService* tapes, QObject* parent = nullptr);
    ~TapesController() override;

    // Subscribes to the tapes (all for a coach, published for anyone else) and the user's marks.
    void start();
    void dispose();

    // ---- Stream events ----
    void tapesChanged(const QList<FilmTape>& tapes);
    void tapesFailed();
    void seenChanged(const TapesSeen& seen);
    // Signed out or failing: nothing is seen, so every published tape is NEW.
    void seenFailed();

    // ---- State ----
    const QString& teamId() const { return m_teamId; }
    bool isCoach() const { return m_isCoach; }
    bool hasFailed() const { return m_failed; }
    bool isLoading() const { return !m_failed && !m_tapes.has_value(); }
    // Empty text while there are tapes (or none were received yet).
    QString emptyText() const;
    const QList<TapeListRow>& rows() const { return m_rows; }
    int subscriptionCount() const { return m_subscriptions; }

signals:
    void stateChanged();

private:
    void rebuild();

    QString m_teamId;
    bool m_isCoach = false;
    FilmTapesService* m_service = nullptr;
    bool m_started = false;
    bool m_failed = false;
    std::optional<QList<FilmTape>> m_tapes;
    QHash<QString, platform::Timestamp> m_seen;
    QList<TapeListRow> m_rows;
    FilmSubscription m_tapesStream;
    FilmSubscription m_seenStream;
    int m_subscriptions = 0;
};
