/*
 * Stands in for a microphone by sending a 440 Hz tone to the sink. A timer only prompts delivery;
 * the injected clock decides how many samples are due, and the shared record counts starts, stops
 * and samples.
 */
#include "fake_audio_input.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace host_testing {
namespace {

constexpr int kRate = 44'100;

} // namespace

FakeAudioInput::FakeAudioInput(std::function<int64_t()> monotonicNs, std::shared_ptr<Record> record, bool available)
    : m_monotonicNs(std::move(monotonicNs)), m_record(std::move(record)), m_available(available)
{
}

FakeAudioInput::~FakeAudioInput()
{
    stop();
}

bool FakeAudioInput::start(Sink sink)
{
    if (!m_available) {
        return false;
    }
    m_sink = std::move(sink);
    m_startNs = m_monotonicNs();
    m_samples = 0;
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kChunkMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { deliver(); });
    m_timer->start();
    m_record->started.fetch_add(1);
    return true;
}

// May be called repeatedly, and again by the destructor: a stop is counted only while a timer
// exists.
void FakeAudioInput::stop()
{
    if (m_timer) {
        m_timer.reset();
        m_record->stopped.fetch_add(1);
    }
    m_sink = nullptr;
}

// Delivers every sample due by now, as a device would, stamped with when its first one was heard.
void FakeAudioInput::deliver()
{
    // Counts from the start, not from the last delivery, so rounding never adds up and a late
    // timer just yields a larger chunk. After 10 ms 441 samples are due; if 220 went out before,
    // 221 follow.
    const int64_t due = (m_monotonicNs() - m_startNs) * kRate / 1'000'000'000;
    if (due <= m_samples || !m_sink) {
        return;
    }
    std::vector<float> chunk(static_cast<size_t>(due - m_samples));
    for (size_t i = 0; i < chunk.size(); ++i) {
        const double t = static_cast<double>(m_samples + static_cast<int64_t>(i)) / kRate;
        chunk[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    const int64_t firstNs = m_startNs + m_samples * 1'000'000'000 / kRate;
    m_samples = due;
    m_record->samplesDelivered.fetch_add(static_cast<int64_t>(chunk.size()));
    m_sink(chunk.data(), static_cast<int>(chunk.size()), firstNs);
}

} // namespace host_testing
