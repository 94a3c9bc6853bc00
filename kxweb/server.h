// The web server: libmicrohttpd's own event loop (epoll in a small pool of threads),
// the prepared answers of the views, and the open event streams, which sleep
// (suspended, costing no thread) until a view they show changes.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kxweb/figures.h"
#include "kxweb/listen.h"

struct MHD_Daemon;
struct MHD_Response;
struct MHD_Connection;

struct ServerLimits {
    unsigned connections = 512;
    unsigned streams = 256;        // of the connections, open event streams
    size_t headerBytes = 8192;     // the request line and the headers together
    unsigned requestSeconds = 10;  // a connection idle this long is closed
    unsigned threads = 4;
    unsigned keepAliveSeconds = 15;  // a comment on every open stream
};

class WebServer {
public:
    WebServer(BoardFigures& figures, ServerLimits limits);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // False and why when it cannot listen.
    bool start(const ListenAddress& address, std::string& why);
    uint16_t port() const;
    void stop();

    // A view changed: every stream waiting for news is woken.
    void sectionChanged(Section s);

    struct Stream;  // one open event stream

private:
    friend struct Handlers;
    int answer(MHD_Connection* c, const char* url, const char* method);
    int queueView(MHD_Connection* c, Section s);
    int queuePage(MHD_Connection* c, const std::string& group);
    int queueBusy(MHD_Connection* c, const std::string& group);
    int openStream(MHD_Connection* c);
    long streamRead(Stream& s, char* buf, size_t max);
    void streamClosed(Stream* s);
    void wakeStreams();
    void keepAliveLoop();

    BoardFigures& figures_;
    ServerLimits limits_;
    MHD_Daemon* daemon_ = nullptr;

    // Prepared answers: made once per version of their view.
    std::mutex answersMutex_;
    std::array<std::pair<uint64_t, MHD_Response*>, sectionCount> views_{};
    std::pair<std::shared_ptr<const std::string>, MHD_Response*> page_{};
    MHD_Response* style_ = nullptr;
    MHD_Response* script_ = nullptr;
    MHD_Response* notFound_ = nullptr;
    MHD_Response* badMethod_ = nullptr;
    MHD_Response* tooLarge_ = nullptr;
    MHD_Response* busyStreams_ = nullptr;
    MHD_Response* badQuery_ = nullptr;

    std::mutex streamsMutex_;
    std::set<Stream*> streams_;
    uint64_t beats_ = 0;
    bool closing_ = false;
    std::condition_variable keepAliveWake_;
    std::thread keepAlive_;
};
