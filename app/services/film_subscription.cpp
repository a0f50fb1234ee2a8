/*
 * Keeps a stream alive for its owner and ends it on cancel, on destruction or when another
 * subscription is moved in. It stands either for database listeners or, when made by once, for a
 * single delivery queued on the event loop. That delivery watches a flag owned by the
 * subscription, so dropping the returned object also drops the delivery.
 */
#include "film_subscription.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <exception>

FilmSubscription::FilmSubscription(std::vector<platform::ListenerRegistration> registrations)
    : m_registrations(std::move(registrations))
{
}

FilmSubscription::~FilmSubscription()
{
    cancel();
}

FilmSubscription& FilmSubscription::operator=(FilmSubscription&& other) noexcept
{
    if (this != &other) {
        // Ends the stream held so far before the other's is taken over.
        cancel();
        m_registrations = std::move(other.m_registrations);
        m_pending = std::move(other.m_pending);
    }
    return *this;
}

FilmSubscription FilmSubscription::once(QObject* context, std::function<void()> deliver)
{
    FilmSubscription subscription;
    subscription.m_pending = std::make_shared<bool>(true);
    // A null guard alone could mean that no context was given or that it was destroyed; this tells
    // the two apart.
    const bool hasContext = context != nullptr;
    QTimer::singleShot(0, context != nullptr ? context : QCoreApplication::instance(),
                       [pending = std::weak_ptr<bool>(subscription.m_pending), guard = QPointer<QObject>(context),
                        hasContext, deliver = std::move(deliver)] {
                           // The timer holds the flag only weakly, so it cannot keep an abandoned
                           // subscription's delivery alive.
                           const std::shared_ptr<bool> live = pending.lock();
                           if (!live || !*live || (hasContext && !guard)) {
                               return;
                           }
                           *live = false;
                           // Nothing thrown may cross the event loop.
                           try {
                               deliver();
                           } catch (const std::exception& error) {
                               qWarning("[FilmSubscription] A stream handler threw: %s", error.what());
                           }
                       });
    return subscription;
}

void FilmSubscription::cancel()
{
    for (platform::ListenerRegistration& registration : m_registrations) {
        registration.cancel();
    }
    m_registrations.clear();
    if (m_pending) {
        *m_pending = false;
        m_pending.reset();
    }
}

bool FilmSubscription::isActive() const
{
    // One listener still running is enough, even if the others have ended.
    for (const platform::ListenerRegistration& registration : m_registrations) {
        if (registration.isActive()) {
            return true;
        }
    }
    return m_pending && *m_pending;
}
