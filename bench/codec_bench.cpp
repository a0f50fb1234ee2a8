// Encode + decode of a channel message: a map of 10,000 entries of mixed kinds. The anchor is a
// QJsonDocument round trip of the same data, measured in the same run.

#include <engine/standard_codec.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks take their input from here, so the codec and its JSON anchor work on equal data.
// The kind follows from i % 5, so 10,000 entries hold 2,000 of each.
QVariantMap mixedMap(int entries)
{
    QVariantMap map;
    for (int i = 0; i < entries; ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        switch (i % 5) {
        // Widened before multiplying: i = 9995 gives 9,995,029,985, more than a 32-bit int can
        // hold.
        case 0: map.insert(key, qint64(i) * 1000003); break;
        case 1: map.insert(key, i * 0.25); break;
        case 2: map.insert(key, QStringLiteral("value number %1").arg(i)); break;
        case 3: map.insert(key, i % 2 == 0); break;
        default: map.insert(key, QVariantList{qint64(i), QStringLiteral("x"), QVariant()}); break;
        }
    }
    return map;
}

void BM_CodecEncodeDecode(benchmark::State& state)
{
    const QVariantMap map = mixedMap(10000);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = engine::StandardCodec::encodeValue(map).value();
        auto decoded = engine::StandardCodec::decodeValue(encoded);
        benchmark::DoNotOptimize(decoded);
        // Counts the encoded size once per round trip, so bytes per second depends on each
        // format's own size; compare the times instead.
        bytes += encoded.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CodecEncodeDecode)->Unit(benchmark::kMillisecond);

void BM_JsonAnchorEncodeDecode(benchmark::State& state)
{
    // Converted once, ahead of the timed loop, so the anchor's encoding starts from a ready
    // object.
    const QJsonObject object = QJsonObject::fromVariantMap(mixedMap(10000));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray encoded = QJsonDocument(object).toJson(QJsonDocument::Compact);
        // The way back to variants is timed, unlike the conversion into JSON above.
        QVariantMap decoded = QJsonDocument::fromJson(encoded).object().toVariantMap();
        benchmark::DoNotOptimize(decoded);
        bytes += encoded.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_JsonAnchorEncodeDecode)->Unit(benchmark::kMillisecond);

} // namespace
