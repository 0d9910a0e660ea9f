#include "HttpFront.h"

#include "Gzip.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <ifaddrs.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace vantorly::server {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// How long a worker goes on writing an answer to a reader that takes it more
// slowly than it comes, before the connection's lane takes the rest over.
constexpr std::chrono::milliseconds DirectWriteTime{20};

// Connections evicted at the total cap and not yet closed, at most; the
// descriptor headroom holds them.
constexpr std::size_t MaxEvicting = 16;

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target: up to the query, %XX decoded (a malformed
// escape is kept as it stands; '+' stays '+').
std::string decodePath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string out;
    out.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            int hi = hexValue(target[i + 1]), lo = hexValue(target[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(target[i]);
    }
    return out;
}

const char* reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 417:
        return "Expectation Failed";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return status < 200   ? "Informational"
               : status < 300 ? "OK"
               : status < 400 ? "Redirection"
               : status < 500 ? "Client Error"
                              : "Server Error";
    }
}

Answer refusal(int status) {
    return {status, "application/json", Dispatcher::errorBody(status, reason(status))};
}

// "application/json", with or without parameters (a charset).
bool isJson(std::string_view contentType) {
    std::string_view type = trim(contentType.substr(0, contentType.find(';')));
    return iequals(type, "application/json");
}

// The host part of a Host header: "name", "name:port", "[v6]", "[v6]:port".
std::string hostPart(std::string_view host) {
    host = trim(host);
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos) return {};
        return lowerCopy(host.substr(1, close - 1));
    }
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
        host = host.substr(0, colon);
    return lowerCopy(host);
}

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The refusal a request's Transfer-Encoding fields call for, 0 for none.
// The one framing served besides Content-Length is the single coding
// `chunked` (any letter case, white space around it). Everything else is
// refused before the body is read, and the connection is closed after the
// answer, so no bytes of the body can be taken for a next request: a proxy
// in front that reads the framing differently must not be able to smuggle
// a request past it.
//   400: the length of the body cannot be told for sure. An empty or
//        malformed list (an empty element, a coding that is not a token,
//        chunked with parameters), chunked not the last coding (`identity`,
//        `xchunked`, `chunked, identity`) or given more than once, any
//        Transfer-Encoding in an HTTP/1.0 request, or one together with a
//        Content-Length: the server is no proxy and has no need to forward
//        such a message, so it rejects it instead of letting the
//        Transfer-Encoding win (the choice RFC 9112 section 6.1 leaves).
//   501: the framing is sound (chunked last, once) but a coding is applied
//        beneath it that the server does not implement (`gzip, chunked`).
int transferCodingRefusal(const std::vector<std::string_view>& fields, bool http10, bool hasLength) {
    if (fields.empty()) return 0;
    if (http10 || hasLength) return 400;
    std::vector<std::string_view> codings;
    for (std::string_view field : fields) {
        for (;;) {
            const std::size_t comma = field.find(',');
            codings.push_back(trim(field.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            field.remove_prefix(comma + 1);
        }
    }
    bool foreign = false;
    for (std::size_t i = 0; i < codings.size(); ++i) {
        const std::string_view element = codings[i];
        const std::string_view name = trim(element.substr(0, element.find(';')));
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) return 400;
        if (iequals(name, "chunked")) {
            if (i + 1 != codings.size() || name.size() != element.size()) return 400;
        } else {
            if (i + 1 == codings.size()) return 400;
            foreign = true;
        }
    }
    return foreign ? 501 : 0;
}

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

std::string readFile(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read the TLS ") + what + " file " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fixed pool of threads that run complete requests. A job names the
// worker it would rather run on (the one that ran its connection's last
// call, whose core's caches still hold that call's data): it goes there when
// that worker is free, else to the worker that became free last, else into
// the queue the next free worker takes from.
class WorkerPool {
public:
    using Job = std::function<void(HttpWorker&)>;
    void start(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            slots_.push_back(std::make_unique<Slot>());
        for (std::size_t i = 0; i < n; ++i)
            threads_.emplace_back([this, i] { run(i); });
    }
    void post(Job job, std::size_t preferred) {
        std::unique_lock lock(mutex_);
        std::size_t chosen;
        if (auto it = std::find(idle_.begin(), idle_.end(), preferred % slots_.size()); it != idle_.end()) {
            chosen = *it;
            idle_.erase(it);
        } else if (!idle_.empty()) {
            chosen = idle_.back();
            idle_.pop_back();
        } else {
            queue_.push_back(std::move(job));
            return;
        }
        Slot& slot = *slots_[chosen];
        slot.job = std::move(job);
        lock.unlock();
        slot.cv.notify_one();
    }
    // Runs what is queued, then ends the threads.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        for (auto& slot : slots_)
            slot->cv.notify_one();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    struct Slot {
        std::condition_variable cv;
        Job job;
    };

    void run(std::size_t index) {
        HttpWorker worker;
        worker.index = index;
        Slot& slot = *slots_[index];
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                if (!queue_.empty()) {
                    job = std::move(queue_.front());
                    queue_.pop_front();
                } else {
                    if (stopping_) return;
                    idle_.push_back(index);
                    slot.cv.wait(lock, [&] { return bool(slot.job) || stopping_; });
                    if (!slot.job) {
                        idle_.erase(std::find(idle_.begin(), idle_.end(), index));
                        return;
                    }
                    job = std::move(slot.job);
                    slot.job = nullptr;
                }
            }
            job(worker);
        }
    }
    std::mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    // Free workers, the one that became free last at the back.
    std::vector<std::size_t> idle_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

} // namespace

// One I/O thread with a reactor of its own. A connection stays on the lane
// it was given for its whole life: its reads, parsing and writes, and its
// calls when they run on the I/O thread, all happen on the same thread, whose
// caches still hold what the connection's last call touched.
//
// A call runs on the lane's thread only while its connection is the lane's
// only one, and a lane running a call is given no new connection, so such a
// call holds up no other connection. The two rules meet in one atomic word:
// the number of connections times two, plus one while a call runs.
struct IoLane {
    // Declared before the reactor: connections still held by its queued
    // handlers count themselves out when it is destroyed.
    std::atomic<std::uint64_t> state{0};

    // For a new connection; false when the lane is running a call.
    bool tryTakeConnection() {
        std::uint64_t s = state.load();
        while (!(s & 1))
            if (state.compare_exchange_weak(s, s + 2)) return true;
        return false;
    }
    void dropConnection() { state.fetch_sub(2); }
    std::uint64_t connections() const { return state.load() >> 1; }
    bool runningCall() const { return state.load() & 1; }
    // True when the caller's connection is the lane's only one: the lane
    // takes no new connection until endCall().
    bool tryStartCallAlone() {
        std::uint64_t alone = 2;
        return state.compare_exchange_strong(alone, 3);
    }
    void endCall() { state.fetch_sub(1); }

    net::io_context io{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    std::thread thread;

    void start() {
        guard.emplace(io.get_executor());
        thread = std::thread([this] { io.run(); });
    }
    void finish() {
        guard.reset();
        io.stop();
        if (thread.joinable()) thread.join();
    }
};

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

    void addHosts(const std::vector<std::string>& list) {
        for (const auto& h : list)
            hosts.insert(hostPart(h.find(':') != std::string::npos && h.front() != '[' &&
                                          h.find(':', h.find(':') + 1) != std::string::npos
                                      ? "[" + h + "]"
                                      : h));
    }

    bool hostAllowed(std::string_view header) {
        std::string host = hostPart(header);
        if (host.empty()) return false;
        std::lock_guard lock(hostMutex);
        if (hosts.count(host)) return true;
        if (!wildcard || Clock::now() - interfacesReadAt < std::chrono::seconds(1)) return false;
        interfacesReadAt = Clock::now();
        addHosts(interfaceAddresses());
        return hosts.count(host) != 0;
    }

    bool originAllowed(std::string_view origin) const {
        for (const auto& o : config.allowedOrigins)
            if (iequals(trim(origin), o)) return true;
        return false;
    }

    enum class Admission { In, AddressFull, Full };
    // Counts a new connection in. At the total cap the connection that has
    // waited longest for a request is closed to make room (up to
    // MaxEvicting of them still closing at once); with none waiting, the
    // new one is refused.
    Admission admit(const std::string& address) {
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

    // Under connMutex. Every connection listed in `live` is still alive
    // here, as its destructor takes the lock to leave the list.
    bool evictLongestIdle(std::shared_ptr<ConnectionBase>& victim) {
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

    void enlist(const std::shared_ptr<ConnectionBase>& c) {
        std::lock_guard lock(connMutex);
        live.emplace(c.get(), c);
    }
    void release(ConnectionBase* c, const std::string& address) {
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

    // The lane for a new connection, which it counts in.
    IoLane& pickLane();
    bool startCallOnLane(IoLane& lane);
    void endCallOnLane(IoLane& lane);
    void accept();
    void refuse(tcp::socket socket, Admission why);
};

namespace {

template <class Stream>
class HttpConnection : public ConnectionBase, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    // The lane has counted the connection in already (tryTakeConnection).
    HttpConnection(HttpFront::Impl& front, IoLane& lane, Stream stream, std::string peer)
        : front_(front), lane_(lane), stream_(std::move(stream)), peer_(std::move(peer)) {
        markIdle();
    }

    ~HttpConnection() override {
        lane_.dropConnection();
        front_.release(this, peer_);
    }

    void run() {
        beast::error_code ec;
        lowest().socket().non_blocking(true, ec); // for the workers' direct writes
        if constexpr (IsTls) {
            lowest().expires_after(front_.config.headerTime);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->closeNow();
                                        self->nextRequest();
                                    });
        } else {
            nextRequest();
        }
    }

    auto executor() { return stream_.get_executor(); }

    void evict() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->closeNow(); });
    }

    void stopIfIdle() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->state_ == State::Reading || self->state_ == State::Closing) self->closeNow();
        });
    }

private:
    static constexpr bool IsTls = !std::is_same_v<Stream, beast::tcp_stream>;
    enum class State { Reading, Running, Writing, Closing };

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
    const HttpFrontConfig& cfg() const { return front_.config; }

    void nextRequest() {
        if (front_.stopping) return closeNow();
        state_ = State::Reading;
        parser_.emplace();
        parser_->header_limit(std::uint32_t(std::min<std::size_t>(cfg().maxHeaderBytes, UINT32_MAX)));
        parser_->body_limit(std::uint64_t(cfg().maxBodyBytes));
        headerDone_ = false;
        requestStarted_ = false;
        bodyBytes_ = 0;
        step();
    }

    // Parses what is buffered; reads more when the request is not complete.
    void step() {
        while (buffer_.size() > 0) {
            if (!requestStarted_) {
                // Evicted while the first bytes were on their way: they are dropped.
                if (!markBusy()) return closeNow();
                requestStarted_ = true;
                headerDeadline_ = Clock::now() + cfg().headerTime;
            }
            beast::error_code ec;
            std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (headerDone_) bodyBytes_ += used;
            if (ec == http::error::need_more) break;
            if (ec) return parseFailed(ec);
            if (!headerDone_ && parser_->is_header_done()) {
                headerDone_ = true;
                bodyStart_ = Clock::now();
                if (!checkHeader()) return;
            }
            if (parser_->is_done()) return dispatch();
            if (used == 0) break;
        }
        if (needContinue_) {
            needContinue_ = false;
            lowest().expires_after(cfg().writeTime);
            static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(Continue.data(), Continue.size()),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->closeNow();
                                 self->step();
                             });
            return;
        }
        if (!requestStarted_) {
            if (!markIdle()) return closeNow();
            lowest().expires_after(cfg().keepAlive);
        } else if (!headerDone_)
            lowest().expires_at(headerDeadline_);
        else
            lowest().expires_after(cfg().bodyGrace);
        stream_.async_read_some(
            buffer_.prepare(std::size_t(64) << 10),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) { self->onRead(ec, n); });
    }

    void onRead(beast::error_code ec, std::size_t n) {
        if (ec) {
            // The peer closed or the time ran out before the request was
            // complete: nothing was executed, nothing is answered.
            return closeNow();
        }
        buffer_.commit(n);
        if (headerDone_) {
            // The body must come at a minimum rate once the grace time is over.
            auto elapsed = std::chrono::duration<double>(Clock::now() - bodyStart_).count();
            double grace = std::chrono::duration<double>(cfg().bodyGrace).count();
            if (elapsed > grace &&
                double(bodyBytes_ + buffer_.size()) < double(cfg().minBodyBytesPerSecond) * (elapsed - grace))
                return closeNow();
        }
        step();
    }

    void parseFailed(beast::error_code ec) {
        refuse(ec == http::error::header_limit ? 431 : ec == http::error::body_limit ? 413 : 400);
    }

    // The checks made once the headers are in; false when the request was refused.
    bool checkHeader() {
        auto& req = parser_->get();
        std::size_t count = 0;
        for (auto it = req.begin(); it != req.end(); ++it)
            ++count;
        if (count > cfg().maxHeaders) return refuse(431), false;
        {
            std::vector<std::string_view> codings;
            for (auto [it, end] = req.equal_range(http::field::transfer_encoding); it != end; ++it)
                codings.emplace_back(it->value().data(), it->value().size());
            if (int status = transferCodingRefusal(codings, req.version() < 11,
                                                   req.find(http::field::content_length) != req.end()))
                return refuse(status), false;
        }
        auto host = req.find(http::field::host);
        if (host == req.end()) {
            if (req.version() >= 11) return refuse(400), false;
        } else if (!front_.hostAllowed(host->value())) {
            return refuse(421), false;
        }
        if (auto origin = req.find(http::field::origin);
            origin != req.end() && !front_.originAllowed(origin->value()))
            return refuse(403), false;
        if (auto ce = req.find(http::field::content_encoding);
            ce != req.end() && !iequals(trim(ce->value()), "identity"))
            return refuse(415), false;
        if (req.method() == http::verb::post && !isJson(req[http::field::content_type]))
            return refuse(415), false;
        if (auto expect = req.find(http::field::expect); expect != req.end()) {
            if (!iequals(trim(expect->value()), "100-continue")) return refuse(417), false;
            // The client waits for this before it sends the body.
            if (!parser_->is_done()) needContinue_ = true;
        }
        return true;
    }

    void dispatch() {
        auto& req = parser_->get();
        keepAlive_ = req.keep_alive() && ++served_ < cfg().keepAliveMaxRequests;
        http10_ = req.version() < 11;
        head_ = req.method() == http::verb::head;
        const http::verb verb = req.method();
        if (verb != http::verb::get && verb != http::verb::post && verb != http::verb::head) {
            return send(Answer{404, "", {}});
        }
        state_ = State::Running;
        lowest().expires_never();
        request_ = parser_->release();
        // A connection alone on its lane has its call run right here on the
        // I/O thread: no other connection waits for this thread, and no
        // thread switch is paid. At least one lane stays free of calls for
        // the connections still to come. Otherwise the call goes to a worker
        // and the lane serves its other connections meanwhile.
        if (front_.startCallOnLane(lane_)) {
            runOnWorker(ioWorker(), true);
            front_.endCallOnLane(lane_);
            return;
        }
        front_.workers.post(
            [self = this->shared_from_this()](HttpWorker& worker) {
                self->lastWorker_ = worker.index;
                self->runOnWorker(worker, false);
            },
            lastWorker_);
    }

    static HttpWorker& ioWorker() {
        thread_local HttpWorker worker;
        return worker;
    }

    void runOnWorker(HttpWorker& worker, bool onLane) {
        auto& req = request_;
        const std::string path = decodePath(std::string_view(req.target().data(), req.target().size()));
        HttpRequest r;
        r.method = req.method() == http::verb::post ? std::string_view("POST") : std::string_view("GET");
        r.path = path;
        r.body = std::move(req.body());
        auto view = [&](http::field f) {
            auto it = req.find(f);
            return it == req.end() ? std::string_view()
                                   : std::string_view(it->value().data(), it->value().size());
        };
        r.authorization = view(http::field::authorization);
        r.acceptEncoding = view(http::field::accept_encoding);
        r.peerAddress = peer_;
        r.tls = IsTls;
        Answer answer;
        bool gzip = false;
        try {
            answer = front_.handler(r, worker);
            if (answer.body.size() >= cfg().gzipMinBytes && acceptsGzip(r.acceptEncoding)) {
                if (auto z = gzipCompress(answer.body)) {
                    answer.body = std::move(*z);
                    gzip = true;
                }
            }
        } catch (...) {
            answer = {500, "application/json", Dispatcher::errorBody(500, "Internal Server Error")};
        }
        gzip_ = gzip;
        prepare(std::move(answer));
        // Nothing else touches the socket while a call runs: the worker
        // writes what the socket takes at once, and the connection's lane
        // sends the rest (of a long answer to a slow reader) and goes on.
        std::size_t written = 0;
        if constexpr (!IsTls) {
            const std::array<net::const_buffer, 2> all = buffers();
            const std::size_t total = net::buffer_size(all);
            beast::error_code ec;
            const auto until = Clock::now() + DirectWriteTime;
            while (written < total) {
                std::size_t n = lowest().socket().write_some(remaining(all, written), ec);
                if (ec == net::error::would_block || ec == net::error::try_again) {
                    // A reader that keeps up is written to from here for a
                    // moment; a slow one is left to the lane.
                    if (Clock::now() >= until) break;
                    pollfd p{lowest().socket().native_handle(), POLLOUT, 0};
                    if (::poll(&p, 1, 5) < 0) break;
                    continue;
                }
                if (ec) break;
                written += n;
            }
        }
        if (onLane) return sendRest(written);
        net::post(stream_.get_executor(),
                  [self = this->shared_from_this(), written] { self->sendRest(written); });
    }

    bool refuse(int status) {
        keepAlive_ = false;
        head_ = false;
        send(refusal(status));
        return false;
    }

    void send(Answer a) {
        prepare(std::move(a));
        sendRest(0);
    }

    // The status line and headers of an answer, which is kept until written.
    void prepare(Answer a) {
        answer_ = std::move(a);
        request_ = {};
        bool close = !keepAlive_ || front_.stopping;
        out_.clear();
        out_ += "HTTP/1.1 ";
        out_ += std::to_string(answer_.status);
        out_ += ' ';
        out_ += reason(answer_.status);
        out_ += "\r\nContent-Length: ";
        out_ += std::to_string(answer_.body.size());
        if (!answer_.body.empty() && !answer_.contentType.empty()) {
            out_ += "\r\nContent-Type: ";
            out_ += answer_.contentType;
        }
        if (gzip_) out_ += "\r\nContent-Encoding: gzip";
        gzip_ = false;
        if (close)
            out_ += "\r\nConnection: close";
        else if (http10_)
            out_ += "\r\nConnection: keep-alive";
        out_ += "\r\n\r\n";
        closeAfter_ = close;
    }

    std::array<net::const_buffer, 2> buffers() const {
        return {net::buffer(out_), head_ ? net::const_buffer() : net::buffer(answer_.body)};
    }

    static std::array<net::const_buffer, 2> remaining(const std::array<net::const_buffer, 2>& all,
                                                      std::size_t skip) {
        std::array<net::const_buffer, 2> rest = all;
        for (auto& b : rest) {
            std::size_t n = std::min(skip, b.size());
            b += n;
            skip -= n;
        }
        return rest;
    }

    void sendRest(std::size_t written) {
        state_ = State::Writing;
        const auto all = buffers();
        if (written >= net::buffer_size(all)) return afterWrite({});
        lowest().expires_after(cfg().writeTime);
        net::async_write(
            stream_, remaining(all, written),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->afterWrite(ec); });
    }

    void afterWrite(beast::error_code ec) {
        answer_.body = {};
        if (ec) return closeNow();
        if (front_.stopping) return closeNow();
        if (closeAfter_) return closeGracefully();
        nextRequest();
    }

    // After the last answer: no more to send, and what the peer still sends
    // is read and dropped for a moment, so our answer is not lost to a reset.
    void closeGracefully() {
        state_ = State::Closing;
        if constexpr (IsTls) {
            lowest().expires_after(std::chrono::seconds(1));
            stream_.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
        } else {
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            lowest().expires_after(std::chrono::seconds(2));
            drain();
        }
    }

    void drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(std::size_t(64) << 10),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->closeNow();
                                    self->drained_ += n;
                                    if (self->drained_ > (std::size_t(64) << 20)) return self->closeNow();
                                    self->drain();
                                });
    }

    void closeNow() {
        state_ = State::Closing;
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
        lowest().close();
    }

    HttpFront::Impl& front_;
    IoLane& lane_;
    Stream stream_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    Answer answer_;
    std::string out_;
    State state_ = State::Reading;
    bool headerDone_ = false;
    bool requestStarted_ = false;
    bool keepAlive_ = true;
    bool http10_ = false;
    bool head_ = false;
    bool closeAfter_ = false;
    bool needContinue_ = false;
    bool gzip_ = false;
    std::size_t served_ = 0;
    // The worker that ran this connection's last call, or where the first goes.
    std::size_t lastWorker_ = 0;
    std::size_t bodyBytes_ = 0;
    std::size_t drained_ = 0;
    Clock::time_point headerDeadline_{};
    Clock::time_point bodyStart_{};
};

} // namespace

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

namespace {

// TLS 1.2 suites, in the server's order of preference: ECDHE key exchange
// only (forward secrecy; no static RSA, no finite-field DHE) and AEAD
// ciphers only (AES-GCM, ChaCha20-Poly1305; no CBC with SHA-1 or SHA-2),
// for ECDSA and RSA certificates alike. The TLS 1.3 suites are OpenSSL's
// own and left as they are.
constexpr const char* Tls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                     "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// The server's TLS context from PEM files; nothing when both names are empty.
std::optional<ssl::context> tlsContext(const std::string& certFile, const std::string& keyFile) {
    if (certFile.empty() && keyFile.empty()) return std::nullopt;
    if (certFile.empty() || keyFile.empty())
        throw std::runtime_error("TLS needs both a certificate and a key file");
    const std::string cert = readFile(certFile, "certificate");
    const std::string key = readFile(keyFile, "key");
    std::optional<ssl::context> tls(std::in_place, ssl::context::tls_server);
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use |
                     SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (SSL_CTX_set_cipher_list(tls->native_handle(), Tls12Ciphers) != 1)
        throw std::runtime_error("the TLS library offers none of the server's TLS 1.2 cipher suites");
    beast::error_code ec;
    tls->use_certificate_chain(net::buffer(cert), ec);
    if (ec) throw std::runtime_error("the TLS certificate file " + certFile + " is not a PEM certificate");
    tls->use_private_key(net::buffer(key), ssl::context::pem, ec);
    if (ec) throw std::runtime_error("the TLS key file " + keyFile + " is not a PEM private key");
    if (SSL_CTX_check_private_key(tls->native_handle()) != 1)
        throw std::runtime_error("the TLS key file " + keyFile + " does not belong to the certificate " +
                                 certFile);
    return tls;
}

} // namespace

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
