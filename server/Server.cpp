#include "Server.h"

#include "Gzip.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vantorly::server {

// cpp-httplib's server, opened up for the listening socket (a deeper backlog
// than the library's built-in 5, so 32 clients connecting at once are not
// dropped into SYN retries).
class Server::Http : public httplib::Server {
public:
    void deepenBacklog() {
        socket_t s = svr_sock_;
        if (s != INVALID_SOCKET) ::listen(s, 1024);
    }
};

namespace {

void answer(const httplib::Request& req, httplib::Response& res, Answer a, std::size_t gzipMin) {
    res.status = a.status;
    if (a.body.empty()) return;
    if (a.body.size() >= gzipMin && acceptsGzip(req.get_header_value("Accept-Encoding"))) {
        if (auto z = gzipCompress(a.body)) {
            a.body = std::move(*z);
            res.set_header("Content-Encoding", "gzip");
        }
    }
    // A content provider of known length: the library sends it with a
    // Content-Length, unchunked, and never compresses it on its own (it would
    // pick brotli for any client that lists "br").
    auto data = std::make_shared<std::string>(std::move(a.body));
    res.set_content_provider(data->size(), a.contentType,
                             [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(data->data() + offset, length);
                             });
}

} // namespace

Server::Server(ServerConfig config) : config_(std::move(config)) {
    store_ = std::make_unique<Store>(config_.dbPath);
    ServiceSettings settings;
    settings.maxDocumentBytes = config_.maxDocumentBytes;
    services_ = std::make_unique<ServiceSet>(*store_, settings);
    dispatcher_ = std::make_unique<Dispatcher>(*services_);
}

Server::~Server() { stop(); }

int Server::start() {
    http_ = std::make_unique<Http>();
    Http& h = *http_;
    const std::size_t workers = config_.workers;
    h.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    h.set_keep_alive_timeout(config_.keepAliveSeconds);
    h.set_keep_alive_max_count(config_.keepAliveMaxRequests);
    h.set_read_timeout(30, 0);
    h.set_write_timeout(30, 0);
    h.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second
    // server bind a port that is in use and silently share it.
    h.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    h.set_payload_max_length(config_.maxBodyBytes());

    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        // The request is the library's own non-const object; its body is ours to take.
        std::string body = std::move(const_cast<httplib::Request&>(req).body);
        const std::string authorization = req.get_header_value("Authorization");
        const CallContext context{authorization, req.remote_addr, false};
        answer(req, res, dispatcher_->handle(req.method, req.path, body, context), config_.gzipMinBytes);
    };
    h.Get(".*", handler);
    h.Post(".*", handler);
    // What the library answers by itself (413 for an oversized body, 400 for
    // a malformed request, 404 for other methods) gets the framework's body form.
    h.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty() || res.content_length_ > 0)
                return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 404) return httplib::Server::HandlerResponse::Unhandled;
            std::string text = res.status == 413   ? "Payload Too Large"
                               : res.status == 400 ? "Bad Request"
                               : res.status == 405 ? "Method Not Allowed"
                                                   : "HTTP error";
            res.set_content(Dispatcher::errorBody(res.status, text), "application/json");
            if (res.status == 413) res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }));
    h.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(Dispatcher::errorBody(500, "Internal Server Error"), "application/json");
    });

    if (config_.port == 0) {
        port_ = h.bind_to_any_port(config_.listen);
        if (port_ <= 0) throw std::runtime_error("cannot listen on " + config_.listen + ": no free port");
    } else {
        if (!h.bind_to_port(config_.listen, config_.port))
            throw std::runtime_error("cannot listen on " + config_.listen + ":" +
                                     std::to_string(config_.port) +
                                     " (the port is in use or the address is not this machine's)");
        port_ = config_.port;
    }
    h.deepenBacklog();
    thread_ = std::thread([&h] { h.listen_after_bind(); });
    return port_;
}

void Server::stop() {
    if (!http_ || stopped_.exchange(true)) return;
    http_->stop();
    closeIdleConnections();
    if (thread_.joinable()) thread_.join();
}

// A worker waiting on an idle kept-alive connection only notices the stop
// when that connection speaks or its 30 s run out. Shutting the read side of
// every accepted connection wakes it at once; a worker that is running a call
// has read its request already and still writes the answer.
void Server::closeIdleConnections() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == dirfd(dir)) continue;
        struct stat st {};
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof(local), pl = sizeof(peer);
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
        if (getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
        int localPort = 0;
        if (local.ss_family == AF_INET)
            localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        else if (local.ss_family == AF_INET6)
            localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
        else
            continue;
        if (localPort == port_) ::shutdown(int(fd), SHUT_RD);
    }
    closedir(dir);
}

} // namespace vantorly::server
