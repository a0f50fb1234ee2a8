/*
 * Two generators behind one interface: libsodium's, shared through system(), and a splitmix64
 * sequence that its seed fully determines. Text is built in the base class from uniform() alone,
 * one draw per character, so it is as repeatable as the source beneath it.
 */
#include "random_source.h"

#include <sodium.h>

namespace platform {
namespace {

class SodiumRandomSource final : public RandomSource {
public:
    SodiumRandomSource() { m_ready = sodium_init() >= 0; }

    QByteArray bytes(int count) override
    {
        QByteArray out(count, Qt::Uninitialized);
        if (count > 0) {
            randombytes_buf(out.data(), static_cast<size_t>(count));
        }
        return out;
    }

    quint32 uniform(quint32 upperBound) override { return upperBound == 0 ? 0 : randombytes_uniform(upperBound); }

private:
    bool m_ready = false;
};

} // namespace

QString RandomSource::text(int length, const QString& alphabet)
{
    QString out;
    out.reserve(length);
    const auto size = static_cast<quint32>(alphabet.size());
    for (int i = 0; i < length; ++i) {
        out.append(alphabet.at(static_cast<qsizetype>(uniform(size))));
    }
    return out;
}

RandomSource& RandomSource::system()
{
    // Built on the first call, so sodium_init() has run before the first draw from this instance.
    static SodiumRandomSource source;
    return source;
}

quint64 SeededRandomSource::next()
{
    // splitmix64
    quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

QByteArray SeededRandomSource::bytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // Each byte costs one full step of the state, so bytes(4) returns the same bytes as
        // bytes(1) called four times.
        out[i] = static_cast<char>(next() & 0xFF);
    }
    return out;
}

quint32 SeededRandomSource::uniform(quint32 upperBound)
{
    return upperBound == 0 ? 0 : static_cast<quint32>(next() % upperBound);
}

} // namespace platform
