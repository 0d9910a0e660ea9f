// The HTTP front's listener and its state: the lanes, the workers, the
// connections counted in (per address and in all, with the eviction at the
// cap) and the hosts accepted; the start and the stop.
#include "HttpFront.h"

#include "HttpConnection.h"
#include "HttpText.h"
#include "TlsContext.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vantorly::server {

namespace {

std::vector<std::string> interfaceAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
            net::ip::address_v4::bytes_type b;
            std::memcpy(b.data(), &in->sin_addr, 4);
            out.push_back(net::ip::address_v4(b).to_string());
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
            net::ip::address_v6::bytes_type b;
            std::memcpy(b.data(), &in6->sin6_addr, 16);
            out.push_back(net::ip::address_v6(b).to_string()); // without the zone
        }
    }
    freeifaddrs(list);
    return out;
}

} // namespace

void HttpFront::Impl::addHosts(const std::vector<std::string>& list) {
    for (const auto& h : list)
        hosts.insert(hostPart(h.find(':') != std::string::npos && h.front() != '[' &&
                                      h.find(':', h.find(':') + 1) != std::string::npos
                                  ? "[" + h + "]"
                                  : h));
}

bool HttpFront::Impl::hostAllowed(std::string_view header) {
    std::string host = hostPart(header);
    if (host.empty()) return false;
    std::lock_guard lock(hostMutex);
    if (hosts.count(host)) return true;
    if (!wildcard || Clock::now() - interfacesReadAt < std::chrono::seconds(1)) return false;
    interfacesReadAt = Clock::now();
    addHosts(interfaceAddresses());
    return hosts.count(host) != 0;
}

bool HttpFront::Impl::originAllowed(std::string_view origin) const {
    for (const auto& o : config.allowedOrigins)
        if (beast::iequals(trimSpace(origin), o)) return true;
    return false;
}

HttpFront::Impl::Admission HttpFront::Impl::admit(const std::string& address) {
    std::shared_ptr<ConnectionBase> victim;
    {
        std::lock_guard lock(connMutex);
        std::size_t& n = perAddress[address];
        const bool full = total >= maxConnections;
        if (n >= config.maxConnectionsPerAddress || (full && !evictLongestIdle(victim))) {
            const bool addressFull = n >= config.maxConnectionsPerAddress;
            if (n == 0) perAddress.erase(address);
            return addressFull ? Admission::AddressFull : Admission::Full;
        }
        ++n;
        ++total;
    }
    // Outside the lock: the last reference may go here, and the
    // destructor takes the lock.
    if (victim) victim->evict();
    return Admission::In;
}

bool HttpFront::Impl::evictLongestIdle(std::shared_ptr<ConnectionBase>& victim) {
    if (evicting >= MaxEvicting) return false;
    for (;;) {
        ConnectionBase* oldest = nullptr;
        std::int64_t since = 0;
        for (const auto& entry : live) {
            const std::int64_t v = entry.first->idleSince.load(std::memory_order_relaxed);
            if (v > 0 && (!oldest || v < since)) {
                oldest = entry.first;
                since = v;
            }
        }
        if (!oldest) return false;
        // It may have begun a request since: look again.
        if (!oldest->tryEvict(since)) continue;
        ++evicting;
        // Without a reference its destructor is already waiting for the
        // lock: it is going anyway.
        victim = live.find(oldest)->second.lock();
        return true;
    }
}

void HttpFront::Impl::enlist(const std::shared_ptr<ConnectionBase>& c) {
    std::lock_guard lock(connMutex);
    live.emplace(c.get(), c);
}
void HttpFront::Impl::release(ConnectionBase* c, const std::string& address) {
    {
        std::lock_guard lock(connMutex);
        live.erase(c);
        --total;
        if (c && c->idleSince.load() == ConnectionBase::Evicted) --evicting;
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }
    connGone.notify_all();
}

// The lane for a new connection: of those not running a call, the one
// holding the fewest connections.
IoLane& HttpFront::Impl::pickLane() {
    // At most all lanes but one run a call at a time, so this ends; a call
    // that starts between the look and the take sends it round again.
    for (;;) {
        IoLane* best = nullptr;
        for (auto& lane : lanes)
            if (!lane->runningCall() && (!best || lane->connections() < best->connections()))
                best = lane.get();
        if (best && best->tryTakeConnection()) return *best;
    }
}

bool HttpFront::Impl::startCallOnLane(IoLane& lane) {
    if (lanesInCall.fetch_add(1) + 1 < lanes.size() && lane.tryStartCallAlone()) return true;
    lanesInCall.fetch_sub(1);
    return false;
}

void HttpFront::Impl::endCallOnLane(IoLane& lane) {
    lane.endCall();
    lanesInCall.fetch_sub(1);
}

void HttpFront::Impl::accept() {
    acceptor->async_accept(acceptLane.io, [this](beast::error_code ec, tcp::socket accepted) {
        if (ec == net::error::operation_aborted || stopping) return;
        if (ec) {
            // Out of descriptors or a similar passing trouble: wait and go on.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](beast::error_code e) {
                if (!e && !stopping) accept();
            });
            return;
        }
        beast::error_code e;
        auto remote = accepted.remote_endpoint(e);
        if (e) {
            accept();
            return;
        }
        accepted.set_option(tcp::no_delay(true), e);
        std::string peer = remote.address().to_string();
        if (const Admission a = admit(peer); a != Admission::In) {
            refuse(std::move(accepted), a);
            accept();
            return;
        }
        // The descriptor moves to the reactor of the lane it will live on.
        IoLane& lane = pickLane();
        const auto protocol = remote.protocol();
        tcp::socket socket(lane.io);
        const auto fd = accepted.release(e);
        if (!e) {
            socket.assign(protocol, fd, e);
            if (e) ::close(fd);
        }
        if (e) {
            lane.dropConnection();
            release(nullptr, peer);
            accept();
            return;
        }
        if (tls) {
            auto c = std::make_shared<HttpConnection<beast::ssl_stream<beast::tcp_stream>>>(
                *this, lane, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls),
                std::move(peer));
            enlist(c);
            net::post(c->executor(), [c] { c->run(); });
        } else {
            auto c = std::make_shared<HttpConnection<beast::tcp_stream>>(
                *this, lane, beast::tcp_stream(std::move(socket)), std::move(peer));
            enlist(c);
            net::post(c->executor(), [c] { c->run(); });
        }
        accept();
    });
}

// Beyond the connections allowed for one address or in all: a plain-text
// 503 (or, over TLS, nothing), and the connection is closed.
void HttpFront::Impl::refuse(tcp::socket socket, Admission why) {
    auto s = std::make_shared<tcp::socket>(std::move(socket));
    if (tls) {
        beast::error_code ec;
        s->close(ec);
        return;
    }
    auto text = std::make_shared<std::string>();
    std::string body =
        Dispatcher::errorBody(503, why == Admission::AddressFull ? "Too many connections from this address"
                                                                 : "Too many connections");
    *text = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body;
    net::async_write(*s, net::buffer(*text), [s, text](beast::error_code, std::size_t) {
        beast::error_code ec;
        s->shutdown(tcp::socket::shutdown_both, ec);
        s->close(ec);
    });
}

// What a server holds open besides its connections: 96 for the process
// itself (standard streams, the listener, the database writer's and the
// checkpointer's connections, the PostgreSQL pool of up to 32 connections,
// the files and interface list read at start and on the way); 3 for each
// thread that can run a call (a SQLite connection of its own: database,
// WAL and a temporary file); 3 for each reactor, every I/O thread's and the
// listener's (epoll, eventfd, timerfd); and the connections still closing
// after an eviction.
std::size_t HttpFront::descriptorHeadroom(std::size_t workers, std::size_t ioThreads) {
    return 96 + 3 * (workers + ioThreads) + 3 * (ioThreads + 1) + MaxEvicting;
}

// The limit less the headroom; a limit that leaves fewer than 32 that way
// (a very low `ulimit -n`) is split in half, so the database keeps room.
std::size_t HttpFront::connectionCap(std::uint64_t descriptorLimit, std::size_t workers,
                                     std::size_t ioThreads) {
    const std::uint64_t headroom = descriptorHeadroom(workers, ioThreads);
    if (descriptorLimit >= headroom + 32)
        return std::size_t(std::min<std::uint64_t>(descriptorLimit - headroom, SIZE_MAX));
    return std::size_t(std::max<std::uint64_t>(descriptorLimit / 2, 1));
}

std::size_t HttpFront::maxConnections() const { return impl_->maxConnections; }

std::size_t HttpFront::idleConnections() const {
    std::lock_guard lock(impl_->connMutex);
    return std::size_t(std::count_if(impl_->live.begin(), impl_->live.end(),
                                     [](const auto& entry) { return entry.first->idleSince.load() > 0; }));
}

void HttpFront::checkTlsFiles(const std::string& certFile, const std::string& keyFile) {
    tlsContext(certFile, keyFile);
}

HttpFront::HttpFront(HttpFrontConfig config, HttpHandler handler)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(handler))) {}

HttpFront::~HttpFront() { stop(); }

int HttpFront::start() {
    Impl& f = *impl_;
    const HttpFrontConfig& c = f.config;
    f.tls = tlsContext(c.tlsCertFile, c.tlsKeyFile);

    const std::string where = c.listen + ":" + std::to_string(c.port);
    tcp::endpoint endpoint;
    beast::error_code ec;
    auto address = net::ip::make_address(c.listen, ec);
    if (ec) {
        tcp::resolver resolver(f.acceptLane.io);
        auto results = resolver.resolve(c.listen, std::to_string(c.port), tcp::resolver::passive, ec);
        if (ec || results.empty())
            throw std::runtime_error("cannot listen on " + where + " (the address is not this machine's)");
        endpoint = *results.begin();
    } else {
        endpoint = tcp::endpoint(address, std::uint16_t(c.port));
    }
    f.acceptor.emplace(f.acceptLane.io);
    f.acceptor->open(endpoint.protocol(), ec);
    if (!ec) f.acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) f.acceptor->bind(endpoint, ec);
    if (!ec) f.acceptor->listen(1024, ec);
    if (ec) {
        if (c.port == 0) throw std::runtime_error("cannot listen on " + c.listen + ": no free port");
        throw std::runtime_error("cannot listen on " + where +
                                 " (the port is in use or the address is not this machine's)");
    }
    const tcp::endpoint bound = f.acceptor->local_endpoint();

    {
        std::lock_guard lock(f.hostMutex);
        f.hosts.insert("localhost");
        f.addHosts({c.listen, bound.address().to_string()});
        f.addHosts(c.hostNames);
        f.wildcard = bound.address().is_unspecified();
        if (f.wildcard) {
            f.addHosts(interfaceAddresses());
            f.interfacesReadAt = Clock::now();
        }
    }

    f.acceptRetry.emplace(f.acceptLane.io);
    const std::size_t workerCount = std::max<std::size_t>(1, c.workers);
    f.workers.start(workerCount);
    const std::size_t laneCount =
        c.ioThreads > 0 ? c.ioThreads : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 16);
    f.maxConnections = c.maxConnections;
    if (f.maxConnections == 0) {
        rlimit limit{};
        const std::uint64_t descriptors =
            ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur
                                                                                       : 1024;
        f.maxConnections = connectionCap(descriptors, workerCount, laneCount);
    }
    for (std::size_t i = 0; i < laneCount; ++i) {
        f.lanes.push_back(std::make_unique<IoLane>());
        f.lanes.back()->start();
    }
    f.accept();
    f.acceptLane.start();
    f.started = true;
    return bound.port();
}

void HttpFront::stop() {
    Impl& f = *impl_;
    if (!f.started || f.stopped) return;
    f.stopped = true;
    f.stopping = true;
    net::post(f.acceptLane.io, [&f] {
        beast::error_code ec;
        f.acceptor->close(ec);
        f.acceptRetry->cancel();
    });
    // The last reference to a connection may go here, and its destructor
    // takes the lock: collect under the lock, tell and drop outside it.
    std::vector<std::shared_ptr<ConnectionBase>> open;
    {
        std::lock_guard lock(f.connMutex);
        for (auto& entry : f.live)
            if (auto c = entry.second.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open)
        c->stopIfIdle();
    open.clear();
    {
        // Calls in flight finish and their answers go out; a peer that does
        // not read its answer is given the write time-out at most.
        std::unique_lock lock(f.connMutex);
        f.connGone.wait_for(lock, f.config.writeTime + std::chrono::seconds(5),
                            [&] { return f.live.empty(); });
    }
    f.acceptLane.finish();
    for (auto& lane : f.lanes)
        lane->finish();
    f.workers.stop();
    // Connections still held by queued handlers go with the context.
}

} // namespace vantorly::server
