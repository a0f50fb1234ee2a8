#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace engine {
class BinaryMessenger;
class MethodChannel;
} // namespace engine

// Keeps the display from blanking while film plays: the players that are playing hold it, and the
// host is told on "gridwright/film_record" with "setIdleTimerDisabled" ({"disabled": true}) when
// the first holder starts and ({"disabled": false}) when the last one lets go. One instance serves
// the application; without a host it only counts.
class DisplayKeepAwake : public QObject {
    Q_OBJECT
public:
    static constexpr char16_t kChannel[] = u"gridwright/film_record";
    static constexpr char16_t kMethod[] = u"setIdleTimerDisabled";

    // Sends one change to the host; its failure is logged, never shown (the film plays on).
    using Sender = std::function<QCoro::Task<void>(bool disabled)>;

    // `messenger` (may be null) must outlive this object.
    explicit DisplayKeepAwake(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
    explicit DisplayKeepAwake(Sender sender, QObject* parent = nullptr);
    ~DisplayKeepAwake() override;

    void acquire();
    void release();
    int holders() const { return m_holders; }

private:
    void send(bool disabled);

    Sender m_sender;
    std::unique_ptr<engine::MethodChannel> m_channel;
    int m_holders = 0;
};

// One player's hold on the display: set(true) while it plays; let go when it stops or goes.
class DisplayKeepAwakeHold {
public:
    explicit DisplayKeepAwakeHold(DisplayKeepAwake* owner);
    ~DisplayKeepAwakeHold();
    DisplayKeepAwakeHold(const DisplayKeepAwakeHold&) = delete;
    DisplayKeepAwakeHold& operator=(const DisplayKeepAwakeHold&) = delete;

    void set(bool held);
    bool isHeld() const { return m_held; }

private:
    QPointer<DisplayKeepAwake> m_owner;
    bool m_held = false;
};
