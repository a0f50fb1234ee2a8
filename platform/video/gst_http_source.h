#pragma once

struct _GstElement;

namespace platform {

class ServerTrust;

// A GStreamer source element for http and https addresses that reads with FFmpeg's HTTP client.
//
// GStreamer's own HTTP source (on libsoup 3) closes a response on a session thread of its own
// while the streaming thread that a flushing seek stops takes the element down; now and then the
// close runs on a freed stream and the process crashes. The HLS demuxer fetches every segment with
// the highest-ranked source element for its address, so with this one registered above the
// others a film that is sought again and again never goes through that session thread.
//
// The whole bodies of segments read are kept (HttpBodyCache::segments()), so a seek back into a
// segment read before fetches nothing; playlists are always fetched.
//
// Reads block on the streaming thread; a flush or a state change interrupts them (FFmpeg looks at
// the interrupt every 100 ms while it waits for data). A server that stops answering fails the
// read after kStallTimeoutUs instead of hanging the stream. Answers of 401 and 403 fail as "not
// authorised", 404 as "not found"; neither is retried.
//
// https addresses are always verified (the certificate chain and the host name): against the
// system's certificate authorities, and, for the addresses of the server a ServerTrust given to the
// element covers, against those plus that server's certificate (FFmpeg's TLS takes one file of
// authorities in place of the system's: the trust's bundle of both). A server whose certificate
// does not pass fails the read at once ("not trusted"), never read unverified.
class GstHttpSource final {
public:
    static constexpr long long kStallTimeoutUs = 15'000'000;

    // Registers the element for this process, once; GStreamer must be initialised. False when
    // GStreamer refuses it.
    static bool registerElement();

    // Gives `element`, when it is one of these sources, the trust its https reads are verified
    // with from its next connection on (a pipeline hands it to every source it adds); false for
    // any other element. Any thread.
    static bool setServerTrust(_GstElement* element, const ServerTrust& trust);

    GstHttpSource() = delete;
};

} // namespace platform
