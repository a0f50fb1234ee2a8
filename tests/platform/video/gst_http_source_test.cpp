#include <platform/video/gst_http_source.h>

#include <tests/support/test_support.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using platform::GstHttpSource;

namespace {

// A one-route HTTP server on this thread's event loop: answers every request with `status` and
// `body`, or, when `silent`, reads the request and never answers.
class OneAnswerServer {
public:
    OneAnswerServer(QByteArray status, QByteArray body, bool silent = false)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, status, body, silent] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, body, silent] {
                    if (!socket->readAll().contains("\r\n\r\n") || silent) {
                        return;
                    }
                    ++m_requests;
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QByteArray address(const QByteArray& path = "/film/segment_001.ts?token=t") const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + path;
    }
    int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    int m_requests = 0;
};

struct PipelineDeleter {
    void operator()(GstElement* pipeline) const
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineDeleter>;

// The element GStreamer picks for `address`, feeding an appsink named "out", playing.
Pipeline playFrom(const QByteArray& address)
{
    GError* error = nullptr;
    GstElement* source = gst_element_make_from_uri(GST_URI_SRC, address.constData(), "source", &error);
    g_clear_error(&error);
    if (!source) {
        return nullptr;
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("appsink", "out");
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    return Pipeline(pipeline);
}

// Everything `pipeline`'s appsink "out" receives until the end of its stream (null when the end
// does not come).
std::optional<QByteArray> readToTheEnd(GstElement* pipeline)
{
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    QByteArray received;
    const bool ended = testing_support::waitUntil(
        [&] {
            while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
                GstMapInfo map;
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    received.append(reinterpret_cast<const char*>(map.data), static_cast<qsizetype>(map.size));
                    gst_buffer_unmap(buffer, &map);
                }
                gst_sample_unref(sample);
            }
            return gst_app_sink_is_eos(GST_APP_SINK(sink)) == TRUE;
        },
        20000);
    gst_object_unref(sink);
    return ended ? std::optional(received) : std::nullopt;
}

class GstHttpSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gst_init(nullptr, nullptr);
        ASSERT_TRUE(GstHttpSource::registerElement());
    }
};

// Every http address of the process goes to this source (the HLS demuxer asks for the best one
// per segment); what the server sends arrives whole and in order, then the end of the stream.
TEST_F(GstHttpSourceTest, AnHttpAddressIsReadByThisSourceAndItsBodyArrivesWhole)
{
    QByteArray body;
    for (int i = 0; body.size() < 300 * 1024; ++i) {
        body += QByteArray::number(i) + ' ';
    }
    OneAnswerServer server("200 OK", body);
    Pipeline pipeline = playFrom(server.address());
    ASSERT_TRUE(pipeline);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.get()), "source");
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(source)), "gridwrighthttpsrc");
    gst_object_unref(source);

    const std::optional<QByteArray> received = readToTheEnd(pipeline.get());
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->size(), body.size());
    EXPECT_TRUE(*received == body);
}

// A segment read whole is read again from memory (a seek back into it fetches nothing); a
// playlist is fetched every time.
TEST_F(GstHttpSourceTest, ASegmentReadWholeComesFromMemoryTheNextTimeAPlaylistDoesNot)
{
    const QByteArray body(200 * 1024, 'x');
    struct Case {
        QByteArray path;
        int requestsForTwoReads;
    };
    for (const Case& c : {Case{"/film/segment_007.ts?token=a", 1}, Case{"/film/index.m3u8?token=a", 2}}) {
        SCOPED_TRACE(c.path.constData());
        OneAnswerServer server("200 OK", body);
        for (int read = 0; read < 2; ++read) {
            Pipeline pipeline = playFrom(server.address(c.path));
            ASSERT_TRUE(pipeline);
            EXPECT_EQ(readToTheEnd(pipeline.get()), std::optional(body));
        }
        EXPECT_EQ(server.requests(), c.requestsForTwoReads);
    }
}

// A refused or missing segment fails the stream with the matching error, at once (no retries).
TEST_F(GstHttpSourceTest, ARefusedOrMissingAddressFailsTheStreamWithItsReason)
{
    struct Case {
        QByteArray status;
        GstResourceError expected;
    };
    for (const Case& c : {Case{"403 Forbidden", GST_RESOURCE_ERROR_NOT_AUTHORIZED}, Case{"401 Unauthorized", GST_RESOURCE_ERROR_NOT_AUTHORIZED},
                          Case{"404 Not Found", GST_RESOURCE_ERROR_NOT_FOUND}, Case{"500 Internal Server Error", GST_RESOURCE_ERROR_OPEN_READ}}) {
        SCOPED_TRACE(c.status.constData());
        OneAnswerServer server(c.status, "no");
        Pipeline pipeline = playFrom(server.address());
        ASSERT_TRUE(pipeline);
        GstBus* bus = gst_element_get_bus(pipeline.get());
        std::optional<int> code;
        testing_support::waitUntil(
            [&] {
                if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                    GError* error = nullptr;
                    gst_message_parse_error(message, &error, nullptr);
                    if (error && error->domain == GST_RESOURCE_ERROR) {
                        code = error->code;
                    }
                    g_clear_error(&error);
                    gst_message_unref(message);
                }
                return code.has_value();
            },
            20000);
        gst_object_unref(bus);
        EXPECT_EQ(code, static_cast<int>(c.expected));
    }
}

// A flush or a stop lets a read go that waits for a server that never answers, long before the
// stall time-out would.
TEST_F(GstHttpSourceTest, AReadWaitingForASilentServerLetsGoWhenThePipelineStops)
{
    OneAnswerServer server("200 OK", {}, true);
    Pipeline pipeline = playFrom(server.address());
    ASSERT_TRUE(pipeline);
    QElapsedTimer wall;
    wall.start();
    testing_support::waitUntil([&] { return wall.elapsed() >= 300; }, 2000);
    wall.restart();
    EXPECT_EQ(gst_element_set_state(pipeline.get(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    EXPECT_LT(wall.elapsed(), GstHttpSource::kStallTimeoutUs / 1000 / 3);
}

} // namespace
