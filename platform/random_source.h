#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Random bytes. The system source is cryptographically secure (libsodium).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual QByteArray bytes(int count) = 0;
    // A uniformly chosen integer in [0, upperBound).
    virtual quint32 uniform(quint32 upperBound) = 0;

    // Text of `length` characters drawn uniformly from `alphabet`.
    QString text(int length, const QString& alphabet);

    static RandomSource& system();
};

// A repeatable source for tests (not secure).
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(quint64 seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    QByteArray bytes(int count) override;
    quint32 uniform(quint32 upperBound) override;

private:
    quint64 next();
    quint64 m_state;
};

} // namespace platform
