#include <platform/video/gst_http_source.h>

#include <platform/tls/server_trust.h>
#include <platform/video/http_body_cache.h>

#include <QUrl>

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace platform {

namespace {

// The element's instance and class, laid out as GObject wants them.
struct HttpSource {
    GstPushSrc parent;
    gchar* uri;
    AVIOContext* io;
    // Set while the streaming thread must let go (a flush or a state change), read by FFmpeg's
    // interrupt check.
    gint interrupted;
    guint64 offset;
    struct Reading* reading;
    // Set by the pipeline as the element is added, read when a read connects; under the object's
    // lock.
    ServerTrust* trust;
};

// What one address's read has so far: the body from the cache, or the body read, for the cache.
struct Reading {
    QByteArray cached;
    bool fromCache = false;
    // The body is being gathered for the cache (a segment, not a playlist, small enough).
    bool keeping = false;
    QByteArray gathered;
};

struct HttpSourceClass {
    GstPushSrcClass parent;
};

// How much one buffer reads at most.
constexpr int kChunkBytes = 64 * 1024;
// A body larger than this is not gathered for the cache.
constexpr qsizetype kMaxGatheredBytes = 16 * 1024 * 1024;

GstPushSrcClass* s_parentClass = nullptr;

GType httpSourceType();

HttpSource* asSource(gpointer object)
{
    return G_TYPE_CHECK_INSTANCE_CAST(object, httpSourceType(), HttpSource);
}

std::string ffmpegErrorText(int code)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

int isInterrupted(void* opaque)
{
    return g_atomic_int_get(&static_cast<HttpSource*>(opaque)->interrupted);
}

void closeIo(HttpSource* source)
{
    if (source->io) {
        avio_closep(&source->io);
    }
    source->offset = 0;
    *source->reading = {};
}

// Segments are kept; playlists, which a live stream changes under the same address, are not.
bool isSegment(const QByteArray& address)
{
    const qsizetype query = address.indexOf('?');
    return !(query < 0 ? address : address.left(query)).endsWith(".m3u8");
}

// The body read is kept when it is whole: as long as the length the server announced.
void keepIfWhole(HttpSource* source)
{
    Reading& reading = *source->reading;
    if (reading.keeping && source->io && avio_size(source->io) == reading.gathered.size()) {
        HttpBodyCache::segments().keep(QByteArray(source->uri), reading.gathered);
    }
    reading.keeping = false;
    reading.gathered.clear();
}

// Connects on the streaming thread, on its first read: the thread that starts the pipeline may
// be the one that serves the address (the embedded backend answers on its event loop). False when
// it cannot, with an error posted unless a flush cut it short.
bool connect(HttpSource* source)
{
    GstElement* base = GST_ELEMENT(source);
    if (!source->uri) {
        GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No address to read."), (nullptr));
        return false;
    }
    Reading& reading = *source->reading;
    const QByteArray address(source->uri);
    if (isSegment(address)) {
        reading.cached = HttpBodyCache::segments().find(address);
        reading.fromCache = !reading.cached.isEmpty();
        if (reading.fromCache) {
            return true;
        }
        reading.keeping = true;
    }
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "rw_timeout", GstHttpSource::kStallTimeoutUs, 0);
    av_dict_set(&options, "reconnect", "0", 0);
    const QUrl url(QString::fromUtf8(address));
    const bool secure = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (secure) {
        // FFmpeg's TLS verifies nothing unless asked to.
        av_dict_set(&options, "tls_verify", "1", 0);
        GST_OBJECT_LOCK(source);
        const ServerTrust trust = *source->trust;
        GST_OBJECT_UNLOCK(source);
        if (trust.covers(url)) {
            QString error;
            const QString bundle = trust.authorityBundlePath(&error);
            if (bundle.isEmpty()) {
                av_dict_free(&options);
                GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("%s", error.toUtf8().constData()), (nullptr));
                return false;
            }
            av_dict_set(&options, "ca_file", bundle.toUtf8().constData(), 0);
        }
    }
    const AVIOInterruptCB interrupt{&isInterrupted, source};
    const int opened = avio_open2(&source->io, source->uri, AVIO_FLAG_READ, &interrupt, &options);
    av_dict_free(&options);
    if (opened < 0) {
        source->io = nullptr;
        if (g_atomic_int_get(&source->interrupted)) {
            // A flush (a newer seek) cut the connection short: the read answers "flushing", and
            // the pipeline goes on; an error here would fail the player.
            return false;
        }
        const std::string reason = ffmpegErrorText(opened);
        if (opened == AVERROR_HTTP_FORBIDDEN || opened == AVERROR_HTTP_UNAUTHORIZED) {
            GST_ELEMENT_ERROR(base, RESOURCE, NOT_AUTHORIZED, ("Forbidden"), ("%s: %s", source->uri, reason.c_str()));
        } else if (opened == AVERROR_HTTP_NOT_FOUND) {
            GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("Not found"), ("%s: %s", source->uri, reason.c_str()));
        } else if (secure && opened == AVERROR(EIO)) {
            // FFmpeg's TLS answers a certificate that fails verification (or a handshake broken
            // off) with this.
            const QByteArray server = url.authority().toUtf8();
            GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ,
                              ("The server %s is not trusted: its certificate did not pass or the secure connection failed.",
                               server.constData()),
                              ("%s", reason.c_str()));
        } else {
            GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("Cannot read %s", source->uri), ("%s", reason.c_str()));
        }
        return false;
    }
    return true;
}

gboolean start(GstBaseSrc* base)
{
    closeIo(asSource(base));
    return TRUE;
}

gboolean stop(GstBaseSrc* base)
{
    closeIo(asSource(base));
    return TRUE;
}

gboolean unlock(GstBaseSrc* base)
{
    g_atomic_int_set(&asSource(base)->interrupted, 1);
    return TRUE;
}

gboolean unlockStop(GstBaseSrc* base)
{
    g_atomic_int_set(&asSource(base)->interrupted, 0);
    return TRUE;
}

gboolean isSeekable(GstBaseSrc*)
{
    return FALSE;
}

gboolean getSize(GstBaseSrc* base, guint64* size)
{
    HttpSource* source = asSource(base);
    const int64_t known = source->reading->fromCache ? source->reading->cached.size()
                          : source->io               ? avio_size(source->io)
                                                     : -1;
    if (known <= 0) {
        return FALSE;
    }
    *size = static_cast<guint64>(known);
    return TRUE;
}

GstFlowReturn create(GstPushSrc* push, GstBuffer** out)
{
    HttpSource* source = asSource(push);
    Reading& reading = *source->reading;
    if (!source->io && !reading.fromCache && !connect(source)) {
        return g_atomic_int_get(&source->interrupted) ? GST_FLOW_FLUSHING : GST_FLOW_ERROR;
    }
    if (reading.fromCache) {
        const qsizetype offset = static_cast<qsizetype>(source->offset);
        if (offset >= reading.cached.size()) {
            return GST_FLOW_EOS;
        }
        const qsizetype bytes = std::min<qsizetype>(kChunkBytes, reading.cached.size() - offset);
        GstBuffer* buffer = gst_buffer_new_memdup(reading.cached.constData() + offset, static_cast<gsize>(bytes));
        GST_BUFFER_OFFSET(buffer) = source->offset;
        source->offset += static_cast<guint64>(bytes);
        GST_BUFFER_OFFSET_END(buffer) = source->offset;
        *out = buffer;
        return GST_FLOW_OK;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kChunkBytes, nullptr);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer) {
            gst_buffer_unref(buffer);
        }
        return GST_FLOW_ERROR;
    }
    const int read = avio_read_partial(source->io, map.data, kChunkBytes);
    if (read > 0 && reading.keeping) {
        reading.gathered.append(reinterpret_cast<const char*>(map.data), read);
        if (reading.gathered.size() > kMaxGatheredBytes) {
            // Not a segment of a film: not kept.
            reading.keeping = false;
            reading.gathered.clear();
        }
    }
    gst_buffer_unmap(buffer, &map);
    if (read <= 0) {
        gst_buffer_unref(buffer);
        if (g_atomic_int_get(&source->interrupted)) {
            return GST_FLOW_FLUSHING;
        }
        if (read == 0 || read == AVERROR_EOF) {
            keepIfWhole(source);
            return GST_FLOW_EOS;
        }
        GST_ELEMENT_ERROR(push, RESOURCE, READ, ("Cannot read %s", source->uri), ("%s", ffmpegErrorText(read).c_str()));
        return GST_FLOW_ERROR;
    }
    gst_buffer_set_size(buffer, read);
    GST_BUFFER_OFFSET(buffer) = source->offset;
    source->offset += static_cast<guint64>(read);
    GST_BUFFER_OFFSET_END(buffer) = source->offset;
    *out = buffer;
    return GST_FLOW_OK;
}

void finalize(GObject* object)
{
    HttpSource* source = asSource(object);
    closeIo(source);
    delete source->reading;
    source->reading = nullptr;
    delete source->trust;
    source->trust = nullptr;
    g_free(source->uri);
    source->uri = nullptr;
    G_OBJECT_CLASS(s_parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer)
{
    s_parentClass = static_cast<GstPushSrcClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = &finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Gridwright HTTP source", "Source/Network",
                                          "Reads http and https addresses with FFmpeg's HTTP client", "Gridwright");
    static GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    auto* base = GST_BASE_SRC_CLASS(klass);
    base->start = &start;
    base->stop = &stop;
    base->unlock = &unlock;
    base->unlock_stop = &unlockStop;
    base->is_seekable = &isSeekable;
    base->get_size = &getSize;
    GST_PUSH_SRC_CLASS(klass)->create = &create;
}

void instanceInit(GTypeInstance* instance, gpointer)
{
    HttpSource* source = asSource(instance);
    source->uri = nullptr;
    source->io = nullptr;
    source->interrupted = 0;
    source->offset = 0;
    source->reading = new Reading;
    source->trust = new ServerTrust;
}

GstURIType uriType(GType)
{
    return GST_URI_SRC;
}

const gchar* const* uriProtocols(GType)
{
    static const gchar* const protocols[] = {"http", "https", nullptr};
    return protocols;
}

gchar* getUri(GstURIHandler* handler)
{
    return g_strdup(asSource(handler)->uri);
}

// The address changes only while the element is stopped (the demuxer reuses a stopped source
// for its next segment).
gboolean setUri(GstURIHandler* handler, const gchar* uri, GError** error)
{
    HttpSource* source = asSource(handler);
    if (GST_STATE(GST_ELEMENT(source)) > GST_STATE_READY) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "The address of a running source cannot change.");
        return FALSE;
    }
    g_free(source->uri);
    source->uri = g_strdup(uri);
    return TRUE;
}

void uriHandlerInit(gpointer iface, gpointer)
{
    auto* handler = static_cast<GstURIHandlerInterface*>(iface);
    handler->get_type = &uriType;
    handler->get_protocols = &uriProtocols;
    handler->get_uri = &getUri;
    handler->set_uri = &setUri;
}

GType httpSourceType()
{
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(HttpSourceClass);
        info.class_init = &classInit;
        info.instance_size = sizeof(HttpSource);
        info.instance_init = &instanceInit;
        const GType registered =
            g_type_register_static(GST_TYPE_PUSH_SRC, "GridwrightHttpSrc", &info, static_cast<GTypeFlags>(0));
        GInterfaceInfo handlerInfo{};
        handlerInfo.interface_init = &uriHandlerInit;
        g_type_add_interface_static(registered, GST_TYPE_URI_HANDLER, &handlerInfo);
        return registered;
    }();
    return type;
}

} // namespace

bool GstHttpSource::setServerTrust(GstElement* element, const ServerTrust& trust)
{
    if (element == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(element, httpSourceType())) {
        return false;
    }
    HttpSource* source = asSource(element);
    GST_OBJECT_LOCK(source);
    *source->trust = trust;
    GST_OBJECT_UNLOCK(source);
    return true;
}

bool GstHttpSource::registerElement()
{
    static const bool registered =
        gst_element_register(nullptr, "gridwrighthttpsrc", GST_RANK_PRIMARY + 100, httpSourceType()) == TRUE;
    return registered;
}

} // namespace platform
