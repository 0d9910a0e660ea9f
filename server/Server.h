#pragma once
// vantorly-server in one object: the store, the services, the dispatcher and
// the HTTP front (HttpFront.h; see README.md, "HTTP front"). Usable
// in-process: start() on port 0 picks a free port.
#include "Dispatcher.h"
#include "Health.h"
#include "HttpFront.h"
#include "Services.h"
#include "Store.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vantorly::server {

struct ServerConfig {
    std::string dbPath;
    std::string listen = "127.0.0.1";
    int port = 22222;
    std::size_t maxDocumentBytes = std::size_t(256) << 20;
    // Threads that run calls; connections are held apart from them.
    std::size_t workers = 64;
    // Threads that hold the connections and read and write them (0: one per
    // processor core, 2 to 16).
    std::size_t ioThreads = 0;
    int keepAliveSeconds = 30;
    std::size_t keepAliveMaxRequests = 1000000;
    // Answers at least this long are gzip-compressed when the request asks for gzip.
    std::size_t gzipMinBytes = 1024;
    std::size_t maxHeaderBytes = std::size_t(64) << 10;
    std::size_t maxHeaders = 100;
    std::size_t maxConnectionsPerAddress = 64;
    // Connections at once in all; 0: derived from the descriptor limit at start.
    std::size_t maxConnections = 0;
    // From a request's first byte to the end of its headers.
    std::chrono::milliseconds headerTime{10000};
    // After this long a body must have come at least at the minimum rate.
    std::chrono::milliseconds bodyGrace{10000};
    std::size_t minBodyBytesPerSecond = 16 << 10;
    // Origin headers accepted (none by default) and host names accepted
    // besides the server's own addresses and "localhost".
    std::vector<std::string> allowedOrigins;
    std::vector<std::string> hostNames;
    // PEM certificate (chain) and key: with both, the server speaks HTTPS only.
    std::string tlsCertFile;
    std::string tlsKeyFile;
    // Sessions and role checks (see Sessions.h).
    AuthSettings auth;
    // The password checks running at once hold at most this much memory
    // (64 MiB each; see Passwords.h).
    std::size_t passwordCheckBytes = std::size_t(512) << 20;
    // On SIGTERM the health check says 503 at once and the process serves
    // on for this long before it stops (ServerMain.cpp), so a load balancer
    // moves its clients away without a failed call.
    std::chrono::seconds drain{5};

    // The largest request body: a document at the limit in base64 plus its record.
    std::size_t maxBodyBytes() const { return maxDocumentBytes / 3 * 4 + 8 + (std::size_t(1) << 20); }
};

class Server {
public:
    // Opens the store; throws DbError when the database cannot be used.
    explicit Server(ServerConfig config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving on threads of its own; returns the port.
    // Throws std::runtime_error when the address cannot be bound or the
    // TLS files cannot be used.
    int start();
    int port() const { return port_; }
    const std::string& address() const { return config_.listen; }
    // Stops accepting, lets the calls in flight finish and answer, closes
    // idle connections and joins every thread. Safe to call twice.
    void stop();
    // The health check answers 503 from now on; everything else is served as before.
    void drain();
    // Connections of the front waiting for their next request (0 before start).
    std::size_t idleConnections() const { return http_ ? http_->idleConnections() : 0; }

    Store& store() { return *store_; }
    ServiceSet& services() { return *services_; }

private:
    ServerConfig config_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ServiceSet> services_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<HealthCheck> health_;
    std::unique_ptr<HttpFront> http_;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
};

} // namespace vantorly::server
