#pragma once
// The HTTP front of vantorly-server: cpp-httplib's server with the settings
// the clients need (see README.md, "HTTP settings"), the dispatcher and the
// store. Usable in-process: start() on port 0 picks a free port.
#include "Dispatcher.h"
#include "Services.h"
#include "Store.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace vantorly::server {

struct ServerConfig {
    std::string dbPath;
    std::string listen = "127.0.0.1";
    int port = 22222;
    std::size_t maxDocumentBytes = std::size_t(256) << 20;
    // Each kept-alive connection holds a worker for as long as it stays open.
    std::size_t workers = 64;
    int keepAliveSeconds = 30;
    std::size_t keepAliveMaxRequests = 1000000;
    // Answers at least this long are gzip-compressed when the request asks for gzip.
    std::size_t gzipMinBytes = 1024;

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

    // Binds and starts serving on a thread of its own; returns the port.
    // Throws std::runtime_error when the address cannot be bound.
    int start();
    int port() const { return port_; }
    const std::string& address() const { return config_.listen; }
    // Stops accepting, lets the calls in flight finish, closes idle
    // connections and joins every worker. Safe to call twice.
    void stop();

    Store& store() { return *store_; }
    ServiceSet& services() { return *services_; }

private:
    class Http;
    void closeIdleConnections();

    ServerConfig config_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ServiceSet> services_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::unique_ptr<Http> http_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
};

} // namespace vantorly::server
