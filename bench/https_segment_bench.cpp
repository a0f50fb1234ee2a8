// Throughput of the film player's HTTP source reading one segment over HTTPS, beside curl fetching
// the same segment from the same server.
//
// The server: the backend's HTTP server on HTTPS (as a team server serves), showing a self-signed
// certificate for 127.0.0.1, answering "/segments/<n>.ts" with one 8 MiB file from disk as the
// video service answers a segment (sendFile). Each iteration asks for a new address (the source
// keeps the segments it read whole), so every read connects, shakes hands and reads the body.
//
// BM_HttpSourceSegment: the player's source element (GstHttpSource, FFmpeg's HTTP client with
// verification against the system's authorities plus the configured certificate) into a fakesink,
// from going to PLAYING until the end of the stream, in wall time.
// BM_CurlSegmentAnchor: `curl --cacert <the same bundle> -o /dev/null`, the time curl reports
// for its transfer (time_total: connect, handshake and body; its own start-up left out).
//
// Goal: the source's bytes per second at least 0.8 times curl's. Each reports bytes_per_second
// (Google Benchmark's rate of the iteration's wall time) and its median seconds per segment.

#include <bench/support/bench_event_loop.h>
#include <platform/server/http_endpoint.h>
#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>
#include <platform/server/loopback_http_server.h>
#include <platform/tls/server_trust.h>
#include <platform/video/gst_http_source.h>
#include <tests/support/test_certificate.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSegmentBytes = 8 * 1024 * 1024;
constexpr int kReadsPerRun = 20;

// The server and its trust, made once for the run.
struct SegmentServer {
    QTemporaryDir folder;
    QString segmentPath;
    platform::LoopbackHttpServer server;
    std::optional<platform::ServerTrust> trust;
    QString bundlePath;
    int nextSegment = 0;

    bool start(QString* error)
    {
        const testing_support::TestCertificate& certificate = testing_support::selfSignedCertificate(u"bench-server"_s, error);
        if (certificate.certificatePath.isEmpty()) {
            return false;
        }
        segmentPath = folder.filePath(u"segment.ts"_s);
        QFile file(segmentPath);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        QByteArray bytes(kSegmentBytes, Qt::Uninitialized);
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        file.write(bytes);
        file.close();
        platform::HttpEndpoint endpoint;
        endpoint.tls = certificate.serverTls();
        server.setEndpoint(endpoint);
        const QString path = segmentPath;
        server.addRoute(u"/segments/"_s, [path](const platform::HttpRequest&, const QString&, platform::HttpResponder responder) {
            responder.sendFile(path, {{"Content-Type", "video/mp2t"}});
        });
        if (!server.start(0, error)) {
            return false;
        }
        QUrl base = server.baseUrl();
        base.setPath(u"/"_s);
        trust = platform::ServerTrust::make(base, certificate.pem(), error);
        bundlePath = trust ? trust->authorityBundlePath(error) : QString();
        return !bundlePath.isEmpty();
    }

    // A segment address not read before.
    QByteArray nextAddress()
    {
        return (server.baseUrl().toString() + u"/segments/%1.ts?token=bench"_s.arg(++nextSegment)).toUtf8();
    }
};

SegmentServer* sharedServer()
{
    static SegmentServer* server = [] {
        auto* made = new SegmentServer();
        QString error;
        if (!made->start(&error)) {
            std::fprintf(stderr, "the segment server cannot start: %s\n", qPrintable(error));
            delete made;
            return static_cast<SegmentServer*>(nullptr);
        }
        gst_init(nullptr, nullptr);
        platform::GstHttpSource::registerElement();
        return made;
    }();
    return server;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Reads `address` through the source into a fakesink; the seconds it took, or nothing when it
// failed. The server answers on this thread's event loop, which runs meanwhile.
std::optional<double> readWithSource(const QByteArray& address, const platform::ServerTrust& trust)
{
    GstElement* source = gst_element_make_from_uri(GST_URI_SRC, address.constData(), nullptr, nullptr);
    if (source == nullptr || !platform::GstHttpSource::setServerTrust(source, trust)) {
        return std::nullopt;
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);
    GstBus* bus = gst_element_get_bus(pipeline);
    QElapsedTimer clock;
    clock.start();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::optional<bool> ended;
    bench_event_loop::spinUntil(
        [&] {
            while (GstMessage* message = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
                ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
                gst_message_unref(message);
            }
            return ended.has_value();
        },
        1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return ended.value_or(false) ? std::optional<double>(seconds) : std::nullopt;
}

void BM_HttpSourceSegment(benchmark::State& state)
{
    SegmentServer* server = sharedServer();
    if (server == nullptr) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        const std::optional<double> took = readWithSource(server->nextAddress(), *server->trust);
        if (!took) {
            state.SkipWithError("the source could not read the segment");
            return;
        }
        seconds.push_back(*took);
    }
    state.SetBytesProcessed(state.iterations() * kSegmentBytes);
    state.counters["median_s"] = median(seconds);
    state.counters["median_MiB_per_s"] = kSegmentBytes / (1024.0 * 1024.0) / median(seconds);
}
BENCHMARK(BM_HttpSourceSegment)->Unit(benchmark::kMillisecond)->Iterations(kReadsPerRun)->UseRealTime();

// curl runs as a process of its own while this thread's event loop serves it; its own figure of
// the transfer is taken, so that its start-up does not count against it.
void BM_CurlSegmentAnchor(benchmark::State& state)
{
    SegmentServer* server = sharedServer();
    if (server == nullptr) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        QProcess curl;
        curl.start(u"curl"_s, {u"--silent"_s, u"--show-error"_s, u"--cacert"_s, server->bundlePath, u"-o"_s, u"/dev/null"_s,
                               u"-w"_s, u"%{time_total}"_s, QString::fromUtf8(server->nextAddress())});
        bench_event_loop::spinUntil([&] { return curl.state() == QProcess::NotRunning; }, 1);
        bool ok = false;
        const double took = QString::fromUtf8(curl.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (curl.exitCode() != 0 || !ok) {
            state.SkipWithError(curl.readAllStandardError().constData());
            return;
        }
        state.SetIterationTime(took);
        seconds.push_back(took);
    }
    state.SetBytesProcessed(state.iterations() * kSegmentBytes);
    state.counters["median_s"] = median(seconds);
    state.counters["median_MiB_per_s"] = kSegmentBytes / (1024.0 * 1024.0) / median(seconds);
}
BENCHMARK(BM_CurlSegmentAnchor)->Unit(benchmark::kMillisecond)->Iterations(kReadsPerRun)->UseManualTime();

} // namespace
