#pragma once
// One connection of the HTTP front, plain or TLS: reads a request on its
// lane, checks its header, has it run (on the lane or a worker), writes the
// answer and waits for the next, or closes.
#include "BufferPool.h"
#include "Compression.h"
#include "Endpoints.h"
#include "Gzip.h"
#include "HttpFrontImpl.h"
#include "HttpText.h"
#include "Json.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <poll.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace vantorly::server {

namespace beast = boost::beast;
namespace http = boost::beast::http;

// How long a worker goes on writing an answer to a reader that takes it more
// slowly than it comes, before the connection's lane takes the rest over.
constexpr std::chrono::milliseconds DirectWriteTime{20};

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
                // A large body (a document's) goes into a warm buffer of the pool.
                if (const auto length = parser_->content_length(); length && *length >= process::PooledBufferMin) {
                    std::string warm = process::TakeBuffer(std::size_t(*length));
                    std::string& body = parser_->get().body();
                    warm.append(body);
                    body.swap(warm);
                }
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
            ce != req.end() && !beast::iequals(trimSpace(ce->value()), "identity"))
            return refuse(415), false;
        if (req.method() == http::verb::post && !isJson(req[http::field::content_type]))
            return refuse(415), false;
        if (auto expect = req.find(http::field::expect); expect != req.end()) {
            if (!beast::iequals(trimSpace(expect->value()), "100-continue")) return refuse(417), false;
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

    // An answer sent while the call still writes it (a list, to a client
    // that asks for that): chunked, each piece a gzip member of its own when
    // gzip was asked for. The pieces are compressed and written by a helper
    // thread of the answer's own while the call goes on reading rows (never
    // by a lane's I/O thread), at most two pieces behind it; the answer
    // waits for a slow reader at most the write time per piece, as before.
    class StreamedAnswer final : public wire::JsonSink {
    public:
        StreamedAnswer(HttpConnection& c, bool gzip, bool close) : c_(c), gzip_(gzip), close_(close) {}
        ~StreamedAnswer() { stop(); }
        StreamedAnswer(const StreamedAnswer&) = delete;
        StreamedAnswer& operator=(const StreamedAnswer&) = delete;

        void write(std::string_view bytes) override {
            if (bytes.empty()) return;
            std::unique_lock lock(mutex_);
            if (!started_) {
                started_ = true;
                helper_ = std::thread([this] { sendPieces(); });
            }
            changed_.wait(lock, [this] { return failed_ || queue_.size() < MaxQueued; });
            if (failed_) throw std::runtime_error("the answer could not be sent: the connection failed");
            queue_.emplace_back(bytes);
            changed_.notify_all();
        }
        bool started() const { return started_; }
        bool close() const { return close_; }
        // Waits until every piece handed over is on its way; throws when the
        // connection failed meanwhile. The socket is the caller's again.
        void finish() {
            const bool failed = stop();
            if (failed) throw std::runtime_error("the answer could not be sent: the connection failed");
        }
        // The chunk of `bytes` (compressed when asked for) as it goes on the wire.
        std::string chunk(std::string_view bytes) {
            std::string_view data = bytes;
            std::string piece;
            if (gzip_) {
                wire::appendGzipMembers(piece, bytes);
                data = piece;
            }
            char size[20];
            const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            std::string out;
            out.reserve(std::size_t(n) + data.size() + 2);
            out.append(size, std::size_t(n)).append(data).append("\r\n");
            return out;
        }

    private:
        static constexpr std::size_t MaxQueued = 2;

        // The helper: the head with the first piece, then each piece in turn.
        void sendPieces() {
            bool head = true;
            for (;;) {
                std::string piece;
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return done_ || !queue_.empty(); });
                    if (queue_.empty()) return;
                    piece = std::move(queue_.front());
                }
                bool ok = true;
                try {
                    if (head) {
                        head = false;
                        std::string h =
                            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json";
                        if (gzip_) h += "\r\nContent-Encoding: gzip";
                        if (close_) h += "\r\nConnection: close";
                        h += "\r\n\r\n";
                        ok = send(h);
                    }
                    ok = ok && send(chunk(piece));
                } catch (...) {
                    ok = false;
                }
                std::lock_guard lock(mutex_);
                queue_.pop_front();
                if (!ok) {
                    failed_ = true;
                    queue_.clear();
                }
                changed_.notify_all();
                if (!ok) return;
            }
        }
        // Lets the helper send what it holds and end; whether it failed.
        bool stop() {
            {
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            changed_.notify_all();
            if (helper_.joinable()) helper_.join();
            return failed_;
        }
        bool send(std::string_view bytes) { return c_.writeDirect(bytes, Clock::now() + c_.cfg().writeTime); }

        HttpConnection& c_;
        bool gzip_;
        bool close_;
        bool started_ = false;
        std::mutex mutex_;
        std::condition_variable changed_;
        // The front piece is the one being sent.
        std::deque<std::string> queue_;
        bool done_ = false;
        bool failed_ = false;
        std::thread helper_;
    };

    // Writes all of `bytes` from the thread running the call (plain
    // connections only); false when the socket failed or the time ran out.
    bool writeDirect(std::string_view bytes, Clock::time_point until) {
        beast::error_code ec;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const std::size_t n =
                lowest().socket().write_some(net::buffer(bytes.data() + written, bytes.size() - written), ec);
            if (ec == net::error::would_block || ec == net::error::try_again) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                if (left.count() <= 0) return false;
                pollfd p{lowest().socket().native_handle(), POLLOUT, 0};
                if (::poll(&p, 1, int(std::min<std::int64_t>(left.count(), 1000))) < 0) return false;
                continue;
            }
            if (ec) return false;
            written += n;
        }
        return true;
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
        const bool gzipAsked = acceptsGzip(r.acceptEncoding);
        // Our own client takes an answer as it is written; TLS answers and
        // those of HTTP/1.0 (no chunks) and HEAD requests go whole.
        const bool takesStream = !IsTls && !http10_ && !head_ && req.find(wire::StreamHeader) != req.end();
        std::optional<StreamedAnswer> streamed;
        if (takesStream) {
            streamed.emplace(*this, gzipAsked, !keepAlive_ || front_.stopping);
            r.stream = &*streamed;
        }
        Answer answer;
        bool gzip = false;
        try {
            answer = front_.handler(r, worker);
            if (!(streamed && streamed->started()) && gzipAsked && answer.body.size() >= cfg().gzipMinBytes)
                gzip = compress(answer.body, takesStream);
        } catch (...) {
            answer = {500, "application/json", Dispatcher::errorBody(500, "Internal Server Error")};
        }
        // The request's body (parsed in place) is done with.
        process::GiveBuffer(std::move(r.body));
        if (streamed && streamed->started()) {
            // The status line went out with the first piece: a failure after
            // it can only cut the answer short, which the client sees.
            const bool sent = [&] {
                try {
                    streamed->finish();
                    return true;
                } catch (...) {
                    return false;
                }
            }();
            if (answer.status != 200 || !sent) {
                if (onLane) return closeNow();
                return net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->closeNow(); });
            }
            try {
                answer.body = streamed->chunk(answer.body) + "0\r\n\r\n";
            } catch (...) {
                if (onLane) return closeNow();
                return net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->closeNow(); });
            }
            answer_ = std::move(answer);
            request_ = {};
            out_.clear();
            closeAfter_ = streamed->close();
        } else {
            gzip_ = gzip;
            prepare(std::move(answer));
        }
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

    // gzip of a whole answer when it pays (sized members for our own
    // client, one plain member for the others); false when left as it is.
    static bool compress(std::string& body, bool members) {
        if (!wire::worthCompressing(body)) return false;
        std::string z = process::TakeBuffer(body.size() / 4);
        if (members)
            wire::appendGzipMembers(z, body);
        else
            wire::appendGzip(z, body);
        if (z.size() >= body.size()) {
            process::GiveBuffer(std::move(z));
            return false;
        }
        process::GiveBuffer(std::move(body));
        body = std::move(z);
        return true;
    }

    bool refuse(int status) {
        keepAlive_ = false;
        head_ = false;
        const std::string_view text = reasonPhrase(status);
        send(Answer{status, "application/json", Dispatcher::errorBody(status, text)});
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
        out_ += reasonPhrase(answer_.status);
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
        process::GiveBuffer(std::move(answer_.body));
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

} // namespace vantorly::server
