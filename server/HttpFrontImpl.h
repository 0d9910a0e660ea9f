#pragma once
// The inside of the HTTP front, shared by its parts: the front's state (the
// listener, the lanes, the workers, the connections counted in and the hosts
// accepted) and what it knows of a connection.
#include "HttpFront.h"
#include "IoLane.h"
#include "WorkerPool.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantorly::server {

namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Connections evicted at the total cap and not yet closed, at most; the
// descriptor headroom holds them.
constexpr std::size_t MaxEvicting = 16;

// What the front sees of a connection (HttpConnection.h).
struct ConnectionBase {
    virtual ~ConnectionBase() = default;
    // At stop: closes the connection on its own lane unless a call of it
    // is running or being answered.
    virtual void stopIfIdle() = 0;
    // Closes the connection on its own lane; for the one whose idle mark
    // tryEvict took.
    virtual void evict() = 0;

    // Waiting for a request with none of it read yet (a new connection, its
    // TLS handshake, a kept-alive one between requests): since when, in
    // steady-clock ticks. Busy otherwise; Evicted once chosen to make room.
    // The connection's lane and the listener meet here, so a connection is
    // either taken for eviction while idle or goes on with its request,
    // never both.
    static constexpr std::int64_t Busy = 0;
    static constexpr std::int64_t Evicted = -1;
    std::atomic<std::int64_t> idleSince{Busy};

    // False when the connection was evicted: it must close.
    bool markIdle() { return mark(std::max<std::int64_t>(1, Clock::now().time_since_epoch().count())); }
    bool markBusy() { return mark(Busy); }
    bool tryEvict(std::int64_t seen) { return seen > 0 && idleSince.compare_exchange_strong(seen, Evicted); }

private:
    bool mark(std::int64_t value) {
        std::int64_t v = idleSince.load();
        while (v != Evicted)
            if (idleSince.compare_exchange_weak(v, value)) return true;
        return false;
    }
};

struct HttpFront::Impl {
    Impl(HttpFrontConfig c, HttpHandler h) : config(std::move(c)), handler(std::move(h)) {}

    HttpFrontConfig config;
    HttpHandler handler;
    std::atomic<bool> stopping{false};
    bool started = false;
    bool stopped = false;

    // Live connections (for the stop and the eviction), their number per
    // peer address and in all (counted from the accept, before they are
    // listed in `live`), and those evicted and not yet gone.
    std::mutex connMutex;
    std::condition_variable connGone;
    std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> live;
    std::unordered_map<std::string, std::size_t> perAddress;
    std::size_t total = 0;
    std::size_t evicting = 0;
    std::size_t maxConnections = 0;

    // Host names accepted; with a wildcard listen address also every
    // interface address, read again (at most once a second) on a miss.
    std::mutex hostMutex;
    std::unordered_set<std::string> hosts;
    bool wildcard = false;
    Clock::time_point interfacesReadAt{};

    // Declared after what the connections use: handlers still queued in the
    // context at its destruction release their connections into the above.
    std::optional<ssl::context> tls;
    WorkerPool workers;
    // The listener has a thread of its own, so a call running on an I/O
    // thread never holds up new connections.
    IoLane acceptLane;
    std::vector<std::unique_ptr<IoLane>> lanes;
    // Lanes running a call on their own thread now.
    std::atomic<std::size_t> lanesInCall{0};
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptRetry;

    void addHosts(const std::vector<std::string>& list);
    // Whether a Host header names this server.
    bool hostAllowed(std::string_view header);
    bool originAllowed(std::string_view origin) const;

    enum class Admission { In, AddressFull, Full };
    // Counts a new connection in. At the total cap the connection that has
    // waited longest for a request is closed to make room (up to
    // MaxEvicting of them still closing at once); with none waiting, the
    // new one is refused.
    Admission admit(const std::string& address);
    // Under connMutex. Every connection listed in `live` is still alive
    // here, as its destructor takes the lock to leave the list.
    bool evictLongestIdle(std::shared_ptr<ConnectionBase>& victim);
    void enlist(const std::shared_ptr<ConnectionBase>& c);
    // A connection gone (null: one that never became a connection).
    void release(ConnectionBase* c, const std::string& address);

    // The lane for a new connection, which it counts in.
    IoLane& pickLane();
    bool startCallOnLane(IoLane& lane);
    void endCallOnLane(IoLane& lane);
    void accept();
    void refuse(tcp::socket socket, Admission why);
};

} // namespace vantorly::server
