#pragma once
// The HTTP/1.1 front of vantorly-server on Boost.Beast over Asio: a few I/O
// threads hold every connection (idle, half-sent or being answered) and a
// pool of worker threads runs only complete requests. The limits and checks
// it applies before a request reaches a worker are in README.md, "HTTP front".
#include "Dispatcher.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantorly::server {

struct HttpFrontConfig {
    std::string listen = "127.0.0.1";
    int port = 22222;
    // I/O threads; 0: one per processor core, at least 2 and at most 16.
    std::size_t ioThreads = 0;
    std::size_t workers = 64;
    std::size_t maxBodyBytes = std::size_t(1) << 20;
    std::size_t maxHeaderBytes = std::size_t(64) << 10; // request line and headers
    std::size_t maxHeaders = 100;
    std::size_t maxConnectionsPerAddress = 64;
    // Connections at once in all; 0: derived at start from the descriptor
    // limit (connectionCap). Beyond it a new connection closes the one that
    // has waited longest for a request, or gets a 503 when none is waiting.
    std::size_t maxConnections = 0;
    std::size_t keepAliveMaxRequests = 1000000;
    // Waiting for the next request on a kept-alive connection.
    std::chrono::milliseconds keepAlive{30000};
    // From the first byte of a request to the end of its headers.
    std::chrono::milliseconds headerTime{10000};
    // A body may pause this long between two reads, and after this long it
    // must have come at least at minBodyBytesPerSecond on average.
    std::chrono::milliseconds bodyGrace{10000};
    std::size_t minBodyBytesPerSecond = 16 << 10;
    std::chrono::milliseconds writeTime{30000};
    // Answers at least this long are gzip-compressed when the request asks for gzip.
    std::size_t gzipMinBytes = 1024;
    // Origin headers accepted (exact, e.g. "https://shop.example"); any other is refused.
    std::vector<std::string> allowedOrigins;
    // Host names accepted besides the server's own addresses and "localhost".
    std::vector<std::string> hostNames;
    // PEM files; both set: HTTPS only.
    std::string tlsCertFile;
    std::string tlsKeyFile;
};

// One request as a worker sees it. The views point into the connection's
// parsed request and stay valid until the handler returns.
struct HttpRequest {
    std::string_view method; // "GET" (also for HEAD) or "POST"
    std::string_view path;   // percent-decoded, without the query
    std::string body;        // the handler's to take
    std::string_view authorization;
    std::string_view acceptEncoding;
    std::string_view peerAddress;
    bool tls = false;
    // Where a list answer goes while it is written, when the caller asked
    // for it so (wire::StreamHeader); null: the answer is returned whole.
    wire::JsonSink* stream = nullptr;
};

// What lives with one worker thread across the requests it runs (a place for
// answer buffers that are reused from call to call).
struct HttpWorker {
    std::size_t index = 0;
    std::string scratch;
};

// Runs on a worker thread (or on the I/O thread of a connection alone on its
// lane); the answer's body is moved to the connection and sent from there
// without a copy (gzip-compressed first, on the same thread, when it is long
// enough, worth it and the request asks for it). An exception becomes a 500.
// What the handler wrote to the request's stream went out before the
// answer, which is then the stream's last piece.
using HttpHandler = std::function<Answer(HttpRequest&, HttpWorker&)>;

class HttpFront {
public:
    HttpFront(HttpFrontConfig config, HttpHandler handler);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Throws std::runtime_error with a message for the operator when the
    // certificate or key file cannot be used (both empty: no TLS, fine).
    static void checkTlsFiles(const std::string& certFile, const std::string& keyFile);

    // Descriptors kept free beside the connections, and the connections
    // allowed under a descriptor limit (RLIMIT_NOFILE's soft limit), for a
    // front with this many workers and I/O threads; see HttpFront.cpp.
    static std::size_t descriptorHeadroom(std::size_t workers, std::size_t ioThreads);
    static std::size_t connectionCap(std::uint64_t descriptorLimit, std::size_t workers,
                                     std::size_t ioThreads);
    // The cap in force once started.
    std::size_t maxConnections() const;
    // Connections waiting for their next request now (none being read or
    // answered); for tests that must know the front has seen a change.
    std::size_t idleConnections() const;

    // Loads the TLS files, binds and starts the threads; returns the port.
    // Throws std::runtime_error with a message for the operator.
    int start();
    // Stops accepting, closes connections waiting for a request, lets the
    // calls in flight finish and send their answers, joins every thread.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vantorly::server
