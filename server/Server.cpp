/*
 * Builds the parts of the server in the constructor, then start() puts the HTTP front before them.
 * A request goes from the front's handler either to the health check or to the dispatcher, which
 * was built on the services, and these on the store.
 */
#include "Server.h"

#include "Passwords.h"

#include <algorithm>
#include <stdexcept>

namespace vantorly::server {

// The order matters: each part is handed a reference to one built before it.
Server::Server(ServerConfig config) : config_(std::move(config)) {
    store_ = std::make_unique<Store>(config_.dbPath);
    ServiceSettings settings;
    settings.maxDocumentBytes = config_.maxDocumentBytes;
    services_ = std::make_unique<ServiceSet>(*store_, settings);
    // The password checks waiting leave most of the workers to other calls.
    PasswordCheckLimits checks;
    checks.memoryBytes = config_.passwordCheckBytes;
    // 64 workers give a queue of 32; a single worker gives 0, raised to 1.
    checks.queueLength = std::max<std::size_t>(1, config_.workers / 2);
    limitPasswordChecks(checks);
    dispatcher_ = std::make_unique<Dispatcher>(*services_, config_.auth);
    health_ = std::make_unique<HealthCheck>(*store_);
}

Server::~Server() { stop(); }

int Server::start() {
    HttpFrontConfig h;
    h.listen = config_.listen;
    h.port = config_.port;
    h.ioThreads = config_.ioThreads;
    h.workers = config_.workers;
    // The default 256 MiB document limit gives 358962524 bytes.
    h.maxBodyBytes = config_.maxBodyBytes();
    h.maxHeaderBytes = config_.maxHeaderBytes;
    h.maxHeaders = config_.maxHeaders;
    h.maxConnectionsPerAddress = config_.maxConnectionsPerAddress;
    h.maxConnections = config_.maxConnections;
    h.keepAliveMaxRequests = config_.keepAliveMaxRequests;
    h.keepAlive = std::chrono::seconds(config_.keepAliveSeconds);
    h.headerTime = config_.headerTime;
    h.bodyGrace = config_.bodyGrace;
    h.minBodyBytesPerSecond = config_.minBodyBytesPerSecond;
    h.gzipMinBytes = config_.gzipMinBytes;
    h.allowedOrigins = config_.allowedOrigins;
    h.hostNames = config_.hostNames;
    h.tlsCertFile = config_.tlsCertFile;
    h.tlsKeyFile = config_.tlsKeyFile;
    http_ = std::make_unique<HttpFront>(std::move(h), [this](HttpRequest& req, HttpWorker&) {
        // Answered ahead of the dispatcher, from the method alone, so the caller's authorization
        // plays no part.
        if (req.path == HealthPath) return health_->answer(req.method);
        const CallContext context{req.authorization, req.peerAddress, req.tls, req.stream};
        return dispatcher_->handle(req.method, req.path, req.body, context);
    });
    port_ = http_->start();
    return port_;
}

void Server::drain() { health_->drain(); }

void Server::stop() {
    // Before start() this returns without setting stopped_, so a later stop() still works.
    if (!http_ || stopped_.exchange(true)) return;
    http_->stop();
}

} // namespace vantorly::server
