/*
 * Answers the web page's requests through libmicrohttpd and keeps event streams open. The library
 * calls access for a request; answer checks method and size, and the route then picks a fixed
 * response, a cached view, a freshly made one or a stream. A stream hands out what changed since
 * its last message and suspends itself when nothing did, until sectionChanged, the keep-alive
 * thread or stop resumes it. streamsMutex_ guards the streams and their flags, answersMutex_ the
 * cached responses. The figures are held by reference and must outlive the server.
 */
#include "kxweb/server.h"

#include <cstring>
#include <microhttpd.h>

#include "kxweb/request.h"

struct WebServer::Stream {
    WebServer* owner = nullptr;
    MHD_Connection* connection = nullptr;
    // The version last sent of each section; a view whose version differs is due. All start at
    // zero, so a new stream first gets every view with a non-zero version.
    std::array<uint64_t, sectionCount> sent{};
    uint64_t beats = 0;
    std::string pending;  // what is made and not yet handed to the connection
    // How much of pending has been handed over; equal to its size when all of it has gone.
    size_t at = 0;
    // Set under streamsMutex_ just before the connection is suspended and cleared just before it
    // is resumed, so one suspension is never resumed twice.
    bool suspended = false;
};

namespace {

// Everything starts forbidden and is then opened to the page's own origin only, so a browser would
// refuse script or style written inline in the HTML.
constexpr const char* securityPolicy =
    "default-src 'none'; style-src 'self'; script-src 'self'; connect-src 'self'; "
    "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// The answer's headers: no request decides any of them.
void addHeaders(MHD_Response* r, const char* type, bool cache) {
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, cache ? "max-age=3600" : "no-cache");
    MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(r, "Content-Security-Policy", securityPolicy);
    MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
}

// The library takes its own copy, so the body may go as soon as this returns. The caller owns the
// response and must destroy it.
MHD_Response* copiedResponse(const std::string& body, const char* type, bool cache = false) {
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (r)
        addHeaders(r, type, cache);
    return r;
}

// The library keeps only the pointer, so the body must outlive the response and stay unchanged.
MHD_Response* staticResponse(const char* body, const char* type, bool cache) {
    MHD_Response* r = MHD_create_response_from_buffer(std::strlen(body), const_cast<char*>(body),
                                                      MHD_RESPMEM_PERSISTENT);
    if (r)
        addHeaders(r, type, cache);
    return r;
}

// Drops this server's reference. The library counts references, so a response still being sent
// lives on until its connection is done with it.
void release(MHD_Response*& r) {
    if (r)
        MHD_destroy_response(r);
    r = nullptr;
}

// Paths and query values are taken as the request line holds them: nothing is
// decoded before it is matched, so an encoded NUL or "%2e%2e" is just text that
// names no view.
size_t keepEscaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

struct HeaderSum {
    size_t bytes = 0;
};

// Adds one name and value plus a fixed 4: a header "Host" with the value "kx" counts 4 + 2 + 4 =
// 10. The value is null for a query argument without an equals sign. MHD_YES keeps the iteration
// going.
MHD_Result countHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* sum = static_cast<HeaderSum*>(cls);
    sum->bytes += std::strlen(key) + (value ? std::strlen(value) : 0) + 4;
    return MHD_YES;
}

constexpr const char* jsonType = "application/json; charset=utf-8";

}  // namespace

// The library's callbacks, which get their object as an untyped pointer: the server for access,
// the stream for read and closed. Being a friend of WebServer lets them reach its private methods.
struct Handlers {
    static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method,
                             const char*, const char*, size_t*, void**) {
        return MHD_Result(static_cast<WebServer*>(cls)->answer(c, url, method));
    }
    static ssize_t read(void* cls, uint64_t, char* buf, size_t max) {
        auto* s = static_cast<WebServer::Stream*>(cls);
        return ssize_t(s->owner->streamRead(*s, buf, max));
    }
    static void closed(void* cls) {
        auto* s = static_cast<WebServer::Stream*>(cls);
        s->owner->streamClosed(s);
    }
};

WebServer::WebServer(BoardFigures& figures, ServerLimits limits)
    : figures_(figures), limits_(limits) {
    // These responses last as long as the server and are queued again and again; each queueing
    // takes a reference of the library's own.
    style_ = staticResponse(pageStyle, "text/css; charset=utf-8", true);
    script_ = staticResponse(pageScript, "text/javascript; charset=utf-8", true);
    notFound_ = staticResponse("{\"error\":\"not found\"}", jsonType, false);
    badMethod_ = staticResponse("{\"error\":\"only GET and HEAD\"}", jsonType, false);
    MHD_add_response_header(badMethod_, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    tooLarge_ = staticResponse("{\"error\":\"request too large\"}", jsonType, false);
    busyStreams_ = staticResponse("{\"error\":\"too many event streams\"}", jsonType, false);
    badQuery_ = staticResponse("{\"error\":\"nodes: node numbers joined by +\"}", jsonType, false);
}

WebServer::~WebServer() {
    // The daemon goes first, so no connection can still be queueing a response while they are
    // released.
    stop();
    for (auto& v : views_)
        release(v.second);
    release(page_.second);
    for (MHD_Response** r :
         {&style_, &script_, &notFound_, &badMethod_, &tooLarge_, &busyStreams_, &badQuery_})
        release(*r);
}

bool WebServer::start(const ListenAddress& address, std::string& why) {
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (address.ipv6)
        flags |= MHD_USE_IPv6;
    // The pool holds the request line, the headers and the answer's own headers: room
    // for the limit and the answer; a request that needs more is refused by the
    // library, and anything over the limit itself by answer().
    const size_t pool = limits_.headerBytes + 8192;
    // The port argument is 0 because MHD_OPTION_SOCK_ADDR carries both address and port.
    // MHD_OPTION_UNESCAPE_CALLBACK takes two values, the function and its argument, hence the
    // nullptr after it.
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Handlers::access, this, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<const sockaddr*>(&address.address), MHD_OPTION_CONNECTION_LIMIT,
        limits_.connections, MHD_OPTION_CONNECTION_TIMEOUT, limits_.requestSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool, MHD_OPTION_THREAD_POOL_SIZE, limits_.threads,
        MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped, nullptr, MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
        MHD_OPTION_END);
    if (!daemon_) {
        why = std::strerror(errno);
        return false;
    }
    // Started only once the daemon runs, so a failed start leaves no thread to join.
    keepAlive_ = std::thread([this] { keepAliveLoop(); });
    return true;
}

// Asks the library for the port really bound, which is how a configured port 0 becomes the number
// the system chose. It is 0 while the server is not running.
uint16_t WebServer::port() const {
    if (!daemon_)
        return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

// The order matters. closing_ is set and the sleepers resumed under one lock, so their next
// streamRead ends them and none can suspend again; the library wants no connection suspended when
// the daemon stops. The lock is free again before the join and the stop, because the keep-alive
// thread and streamClosed both take it. A second call finds no daemon and returns.
void WebServer::stop() {
    if (!daemon_)
        return;
    {
        std::lock_guard<std::mutex> lk(streamsMutex_);
        closing_ = true;
        for (Stream* s : streams_)
            if (s->suspended) {
                s->suspended = false;
                MHD_resume_connection(s->connection);
            }
    }
    keepAliveWake_.notify_all();
    if (keepAlive_.joinable())
        keepAlive_.join();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

int WebServer::answer(MHD_Connection* c, const char* url, const char* method) {
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
    if (!get && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return MHD_queue_response(c, MHD_HTTP_METHOD_NOT_ALLOWED, badMethod_);
    HeaderSum sum;
    sum.bytes = std::strlen(url) + std::strlen(method) + 12;
    MHD_get_connection_values(c, MHD_HEADER_KIND, &countHeader, &sum);
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, &countHeader, &sum);
    if (sum.bytes > limits_.headerBytes)
        return MHD_queue_response(c, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, tooLarge_);
    const Route route = routeOf(url);
    // Without a nodes value the default group is used; a value that nodeGroupOf refuses gives
    // nothing, and the caller answers 400.
    auto group = [&]() -> std::optional<std::string> {
        const char* v = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "nodes");
        if (!v)
            return figures_.defaultGroup();
        return nodeGroupOf(v);
    };
    switch (route) {
    case Route::Page:
    case Route::Busy: {
        std::optional<std::string> g = group();
        if (!g)
            return MHD_queue_response(c, MHD_HTTP_BAD_REQUEST, badQuery_);
        return route == Route::Page ? queuePage(c, *g) : queueBusy(c, *g);
    }
    case Route::Style: return MHD_queue_response(c, MHD_HTTP_OK, style_);
    case Route::Script: return MHD_queue_response(c, MHD_HTTP_OK, script_);
    case Route::Events: return openStream(c);
    case Route::Nodes: return queueView(c, Section::Nodes);
    case Route::Today: return queueView(c, Section::Today);
    case Route::Week: return queueView(c, Section::Week);
    case Route::Callers: return queueView(c, Section::Callers);
    case Route::Age: return queueView(c, Section::Age);
    case Route::Horo: return queueView(c, Section::Horo);
    case Route::NotFound: break;
    }
    return MHD_queue_response(c, MHD_HTTP_NOT_FOUND, notFound_);
}

int WebServer::queueView(MHD_Connection* c, Section s) {
    std::shared_ptr<const PreparedView> v = figures_.view(s);
    if (!v)
        return MHD_queue_response(c, MHD_HTTP_NOT_FOUND, notFound_);
    // Held until the response is queued: otherwise another thread could release the slot's
    // response between the lookup and the queueing.
    std::lock_guard<std::mutex> lk(answersMutex_);
    auto& slot = views_[size_t(s)];
    if (!slot.second || slot.first != v->version) {
        // The new response is made before the old one is released, so a failure here leaves the
        // slot as it was. MHD_NO makes the library close the connection.
        MHD_Response* r = copiedResponse(v->text.json, jsonType);
        if (!r)
            return MHD_NO;
        release(slot.second);
        slot = {v->version, r};
    }
    return MHD_queue_response(c, MHD_HTTP_OK, slot.second);
}

int WebServer::queuePage(MHD_Connection* c, const std::string& group) {
    std::shared_ptr<const std::string> page = figures_.page(group);
    // Only the default group's page is cached. Any other is built for this one request, so the
    // choice of groups cannot make the cache grow.
    if (group != figures_.defaultGroup()) {
        MHD_Response* r = copiedResponse(*page, "text/html; charset=utf-8");
        if (!r)
            return MHD_NO;
        int result = MHD_queue_response(c, MHD_HTTP_OK, r);
        MHD_destroy_response(r);
        return result;
    }
    std::lock_guard<std::mutex> lk(answersMutex_);
    // Pages are compared by pointer, not by text. Keeping the shared_ptr in page_ also keeps its
    // address from being reused for a later page, which would pass for the old one.
    if (page_.first != page) {
        MHD_Response* r = copiedResponse(*page, "text/html; charset=utf-8");
        if (!r)
            return MHD_NO;
        release(page_.second);
        page_ = {page, r};
    }
    return MHD_queue_response(c, MHD_HTTP_OK, page_.second);
}

int WebServer::queueBusy(MHD_Connection* c, const std::string& group) {
    std::shared_ptr<const PreparedView> v = figures_.busy(group);
    MHD_Response* r = copiedResponse(v->text.json, jsonType);
    if (!r)
        return MHD_NO;
    int result = MHD_queue_response(c, MHD_HTTP_OK, r);
    // Queueing took the library's own reference, so ours is dropped whether it succeeded or not.
    MHD_destroy_response(r);
    return result;
}

int WebServer::openStream(MHD_Connection* c) {
    auto* s = new Stream;
    s->owner = this;
    s->connection = c;
    {
        // The limit is tested and the stream inserted under one lock, so two requests cannot both
        // take the last place.
        std::lock_guard<std::mutex> lk(streamsMutex_);
        if (closing_ || streams_.size() >= limits_.streams) {
            delete s;
            return MHD_queue_response(c, MHD_HTTP_SERVICE_UNAVAILABLE, busyStreams_);
        }
        streams_.insert(s);
    }
    MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024,
                                                        &Handlers::read, s, &Handlers::closed);
    // Without a response the library will never call closed, so the stream is removed by hand.
    // Once the response exists, its last reference going away calls closed, also when queueing
    // fails.
    if (!r) {
        streamClosed(s);
        return MHD_NO;
    }
    addHeaders(r, "text/event-stream; charset=utf-8", false);
    // A proxy in front must pass each message on at once.
    MHD_add_response_header(r, "X-Accel-Buffering", "no");
    int result = MHD_queue_response(c, MHD_HTTP_OK, r);
    MHD_destroy_response(r);
    return result;
}

long WebServer::streamRead(Stream& s, char* buf, size_t max) {
    std::lock_guard<std::mutex> lk(streamsMutex_);
    if (closing_)
        return MHD_CONTENT_READER_END_OF_STREAM;
    // A new message is gathered only when the last has gone completely, so events are never cut
    // into each other: 40000 bytes with room for 16000 leave as 16000, 16000 and 8000.
    if (s.at == s.pending.size()) {
        s.pending.clear();
        s.at = 0;
        for (size_t k = 0; k < sectionCount; k++) {
            // Called with streamsMutex_ held, which sectionChanged takes too; whoever calls
            // sectionChanged must not hold a lock that view needs.
            std::shared_ptr<const PreparedView> v = figures_.view(Section(k));
            if (v && v->version != s.sent[k]) {
                s.pending += v->event;
                s.sent[k] = v->version;
            }
        }
        // The comment goes out only when no event does. The beat counts as seen either way, since
        // an event keeps the connection alive as well.
        if (s.pending.empty() && s.beats != beats_)
            s.pending = ": keep-alive\n\n";
        s.beats = beats_;
    }
    // Looking for news and suspending happen under the lock that sectionChanged takes, so no
    // wake-up can fall between the two and be lost.
    if (s.pending.empty()) {
        // Nothing new: the connection sleeps until a view changes (sectionChanged).
        s.suspended = true;
        MHD_suspend_connection(s.connection);
        return 0;
    }
    const size_t n = std::min(max, s.pending.size() - s.at);
    std::memcpy(buf, s.pending.data() + s.at, n);
    s.at += n;
    return long(n);
}

// Erased under the lock before it is deleted, so wakeStreams cannot meet a stream already freed.
void WebServer::streamClosed(Stream* s) {
    {
        std::lock_guard<std::mutex> lk(streamsMutex_);
        streams_.erase(s);
    }
    delete s;
}

// The caller must hold streamsMutex_.
void WebServer::wakeStreams() {
    for (Stream* s : streams_)
        if (s->suspended) {
            s->suspended = false;
            MHD_resume_connection(s->connection);
        }
}

// Which section changed is not looked at: a woken stream compares the versions of all of them
// itself.
void WebServer::sectionChanged(Section) {
    std::lock_guard<std::mutex> lk(streamsMutex_);
    if (!closing_)
        wakeStreams();
}

void WebServer::keepAliveLoop() {
    std::unique_lock<std::mutex> lk(streamsMutex_);
    while (!closing_) {
        // The wait gives up the lock and holds it again on return. A timeout counts one beat and
        // wakes the streams; closing_ ends the wait at once, so stop need not sit out the
        // interval.
        if (keepAliveWake_.wait_for(lk, std::chrono::seconds(limits_.keepAliveSeconds),
                                    [this] { return closing_; }))
            return;
        beats_++;
        wakeStreams();
    }
}
