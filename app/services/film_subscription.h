#pragma once

#include <platform/documents/listener_registration.h>

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// A hold on a live film-room stream: values arrive (through the event loop) until it is cancelled
// or destroyed, or its context object is destroyed. A stream made of several database listeners
// (two queries merged) holds them all and ends them together. Movable, not copyable.
class FilmSubscription {
public:
    FilmSubscription() = default;
    explicit FilmSubscription(std::vector<platform::ListenerRegistration> registrations);
    ~FilmSubscription();
    FilmSubscription(FilmSubscription&& other) noexcept = default;
    FilmSubscription& operator=(FilmSubscription&& other) noexcept;
    FilmSubscription(const FilmSubscription&) = delete;
    FilmSubscription& operator=(const FilmSubscription&) = delete;

    // A stream that delivers one value of its own (no database listener): `deliver` runs once
    // from the event loop unless the subscription was cancelled or `context` destroyed first.
    static FilmSubscription once(QObject* context, std::function<void()> deliver);

    void cancel();
    // True while any of its listeners (or its own pending delivery) is live.
    bool isActive() const;

private:
    std::vector<platform::ListenerRegistration> m_registrations;
    std::shared_ptr<bool> m_pending;
};
