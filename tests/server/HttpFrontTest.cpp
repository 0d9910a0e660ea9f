// The HTTP front over real sockets, as hostile and careless clients meet it:
// idle and slow connections that hold nobody up, refusals at the header with
// the framework's error bodies and nothing executed, a compressed-body bomb,
// pipelining, half-close, keep-alive rules, the per-address limit, the time
// limits and HTTPS.
#include "Dispatcher.h"
#include "HttpFront.h"
#include "Options.h"
#include "Passwords.h"
#include "ServerFixture.h"

#include <openssl/ssl.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace vantorly;
using namespace vantorly::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A default Reply, with status -1, is what Raw::read returns when no whole answer came, so a test
// that compares the status fails on a silent or closed connection without a check of its own.
struct Reply {
    int status = -1; // -1: the connection closed or the time ran out first
    std::string head;
    std::string body;
    // Matches a whole header line, case-sensitively. The leading line break keeps "Connection:
    // close" from matching inside a longer name, and the last header is found too because parse()
    // leaves its line break at the end of head.
    bool hasHeader(const std::string& line) const {
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
};

// A raw TCP connection to the server from a chosen loopback address.
class Raw {
public:
    // Binds to `from` with port 0, so the kernel picks the local port and the server sees `from`
    // as the client's address; this is how one process plays several clients. A failed connect
    // does not throw. It is kept in connected_ for the test to check.
    explicit Raw(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Raw() { close(); }
    // The object owns its descriptor. A copy would close the same number a second time, perhaps
    // after it had been given to another connection.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    // Loops because a send may take just part of the data. MSG_NOSIGNAL turns a write to a
    // connection the server has closed into a false result; without it SIGPIPE would end the whole
    // test program. True means the kernel took the bytes, not that the server read them.
    bool send(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(std::size_t(n));
        }
        return true;
    }
    // Ends the sending side alone: the server reads an end of input after the bytes sent so far,
    // while its answers can still be received here.
    void halfClose() { ::shutdown(fd_, SHUT_WR); }
    // Resetting fd_ to -1 makes a second call do nothing, which the destructor relies on after an
    // explicit close.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // One answer: status line, headers and a Content-Length body.
    Reply read(std::chrono::milliseconds within = 5s) {
        // One deadline covers the whole answer, however many pieces it arrives in.
        const auto until = Clock::now() + within;
        for (;;) {
            // Parsing comes before reading: one recv may have brought several pipelined answers,
            // and a later call must find them in pending_ instead of waiting on a socket that has
            // nothing more to give.
            if (auto r = parse()) return *r;
            if (!fill(until)) return {};
        }
    }
    // True when the server closes the connection within the time; `extra`
    // gets what came before the close.
    bool closesWithin(std::chrono::milliseconds within, std::string* extra = nullptr) {
        // Reads on until fill() gives up. That happens on a time-out as well as on a close, so the
        // result is taken from eof_. What read() has already returned is gone from pending_, so
        // `extra` holds just the bytes after the last parsed answer.
        const auto until = Clock::now() + within;
        while (fill(until)) {
        }
        if (extra) *extra = pending_;
        return eof_;
    }

private:
    // Reads what comes until the deadline; false on close, error or time-out.
    bool fill(Clock::time_point until) {
        // The time left is cut to whole milliseconds, so less than one millisecond counts as run
        // out. Waiting in poll first keeps recv from blocking beyond the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // Zero is an orderly close and a negative value an error such as a reset. Both count as
        // closed, because TCP may send a reset when the server closes with unread input, as it can
        // after refusing a request from its headers.
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        pending_.append(buf, std::size_t(n));
        return true;
    }
    // Takes one complete answer off the front of pending_. While the answer is incomplete nothing
    // is removed, so the next fill() simply adds to it and parsing starts over.
    std::optional<Reply> parse() {
        std::size_t end = pending_.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        Reply r;
        // The + 2 keeps the line break of the last header, which hasHeader() needs, and drops the
        // blank line.
        r.head = pending_.substr(0, end + 2);
        // Without a Content-Length the answer ends at the blank line. The interim 100 answer
        // depends on this: it has no body, and the final answer after it must stay in pending_.
        // The 18 below is the length of the searched text, its leading line break and trailing
        // space included.
        std::size_t length = 0;
        if (std::size_t at = r.head.find("\r\nContent-Length: "); at != std::string::npos)
            length = std::stoul(r.head.substr(at + 18));
        // The + 4 steps over the line break of the last header and the blank line. A body still on
        // its way makes the caller read more.
        if (pending_.size() < end + 4 + length) return std::nullopt;
        // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
        r.status = std::stoi(r.head.substr(9, 3));
        r.body = pending_.substr(end + 4, length);
        pending_.erase(0, end + 4 + length);
        return r;
    }

    int fd_ = -1;
    bool connected_ = false;
    // Set by a close or an error, not by a time-out, and not cleared again.
    bool eof_ = false;
    // Bytes received and not yet returned by read(); it may hold several answers or the start of
    // one.
    std::string pending_;
};

// The argument list of a valid CreateJob, 68 bytes long. Because it would succeed if it ran, a job
// count of 0 after a refusal shows that the call did not reach the service.
const std::string NewJob = "[{\"RowID\":0,\"FaultDescr\":\"Screen stays dark\",\"Technician\":\"thandi\"}]";

// Builds the exact bytes of a request. `headers` must end each of its lines with a line break,
// since the blank line is added right after it. Content-Length is written for POST alone, so GET
// and PUT requests go out without one.
std::string request(std::string_view method, std::string_view path, std::string_view body,
                    std::string_view headers = "Content-Type: application/json\r\n",
                    std::string_view version = "HTTP/1.1") {
    std::string r = std::string(method) + " " + std::string(path) + " " + std::string(version) +
                    "\r\nHost: 127.0.0.1\r\n" + std::string(headers);
    if (method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + std::string(body);
}

// The argument replaces the default header instead of adding to it: createJob("") sends no
// Content-Type, and a test that wants a further header has to repeat the Content-Type.
std::string createJob(std::string_view headers = "Content-Type: application/json\r\n") {
    return request("POST", "/root/JobService.CreateJob", NewJob, headers);
}

// The server under test runs inside this process, so /proc/self shows its memory together with the
// test's. The kernel gives VmRSS in kB, hence the factor 1024; 0 means the line was not found.
std::size_t residentBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// A gzip stream of `mib` MiB of zeros, as members of 1 MiB each (valid gzip;
// each member compresses to about a kilobyte).
std::string gzipBomb(std::size_t mib) {
    std::string zeros(std::size_t(1) << 20, '\0');
    z_stream z{};
    // Window bits of 15 are the largest window, and adding 16 makes zlib write a gzip header and
    // trailer in place of its own format.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can have, so the single deflate call with
    // Z_FINISH below has room to finish the stream. The string is cut to the bytes really written
    // afterwards.
    std::string member(deflateBound(&z, uLong(zeros.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(member.data());
    z.avail_out = uInt(member.size());
    deflate(&z, Z_FINISH);
    member.resize(z.total_out);
    deflateEnd(&z);
    std::string bomb;
    // Gzip members may follow one another in a stream, so one compressed mebibyte repeated `mib`
    // times inflates to `mib` MiB without that much data being made here.
    for (std::size_t i = 0; i < mib; ++i)
        bomb += member;
    return bomb;
}

} // namespace

// Runs a whole Server in this process on a database of its own. SetUp makes just the directory; a
// test calls start() with its settings first, since jobCount() and the connections need the port
// it sets.
class FrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        server::initPasswords();
        dir = freshTempDir("front");
    }
    // The client goes first and the server next, so neither is still at work when the directory
    // with the database is deleted.
    void TearDown() override {
        api.reset();
        srv.reset();
        std::filesystem::remove_all(dir);
    }
    // The defaults are set before `tweak` runs, so a test can override them, as
    // StatusLinesCarryTheirReasonPhrases does with auth.required. Port 0 lets the system choose a
    // free port, and start() of the server returns the one it got.
    void start(const std::function<void(server::ServerConfig&)>& tweak = {}) {
        server::ServerConfig c;
        c.dbPath = (dir / "front.db").string();
        c.port = 0;
        // The front is under test, not the sessions behind it (AuthTest.cpp).
        c.auth.required = false;
        if (tweak) tweak(c);
        srv = std::make_unique<server::Server>(c);
        port = srv->start();
    }
    // The client is made at the first call with the port of that moment and is then reused, so a
    // test that starts a second server cannot count with a client made for the first.
    std::size_t jobCount() {
        if (!api) api = std::make_unique<Remotes>(port);
        TOrmJobObjArray jobs;
        api->job.ListJobsByStatus(TJobStatusSet::all(), jobs);
        return jobs.size();
    }

    std::filesystem::path dir;
    std::unique_ptr<server::Server> srv;
    std::unique_ptr<Remotes> api;
    int port = 0;
};

// 200 connections that say nothing or send their headers a line at a time
// hold no thread: a new client (from another address, as the per-address
// limit would refuse a 201st from the same one) is served at once.
TEST_F(FrontTest, IdleAndSlowConnectionsHoldNobodyUp) {
    start([](server::ServerConfig& c) { c.maxConnectionsPerAddress = 256; });
    std::vector<std::unique_ptr<Raw>> idle, slow;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<Raw>(port));
        slow.push_back(std::make_unique<Raw>(port));
        ASSERT_TRUE(idle.back()->connected() && slow.back()->connected());
        slow.back()->send("POST /root/JobService.CreateJob HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    // Feeds every slow connection one more header line about ten times a second, so their headers
    // keep growing but do not end. The thread uses `slow` by reference, so the vector must stay
    // unchanged until the join.
    std::thread trickle([&] {
        for (int line = 0; !done; ++line) {
            for (auto& s : slow)
                s->send("X-Line-" + std::to_string(line) + ": still coming\r\n");
            std::this_thread::sleep_for(100ms);
        }
    });
    // Lets the trickle go round a few times before the first new client comes, so the server is
    // then really busy with half-sent headers.
    std::this_thread::sleep_for(300ms);
    for (int round = 0; round < 3; ++round) {
        Raw fresh(port, "127.0.0.2");
        ASSERT_TRUE(fresh.connected());
        auto t0 = Clock::now();
        fresh.send(request("POST", "/root/JobService._contract_", "[]"));
        Reply r = fresh.read(1s);
        EXPECT_EQ(r.status, 200) << "round " << round;
        EXPECT_EQ(r.body, "{\"result\":[\"1\"]}");
        EXPECT_LT(Clock::now() - t0, 1s);
    }
    // The flag ends the loop after its current round. The join has to come before `slow` is
    // destroyed at the end of the test.
    done = true;
    trickle.join();
    EXPECT_EQ(jobCount(), 0u) << "no half-sent request was executed";
}

// Each refusal comes from the headers, with its status and the framework's
// error body, closes the connection and executes nothing.
TEST_F(FrontTest, RefusesAtTheHeaderAndExecutesNothing) {
    // The origin list holds one entry, so the foreign and null origins are compared with a real
    // list. The small document limit stands against a declared length of 2^33 bytes, which is 8
    // GiB, in the case of the body limit.
    start([](server::ServerConfig& c) {
        c.maxDocumentBytes = 1 << 20;
        c.allowedOrigins = {"https://shop.example"};
    });
    // X-H0 to X-H100 are 101 lines; with the Host line of postHead the request carries 102
    // headers.
    std::string manyHeaders;
    for (int i = 0; i < 101; ++i)
        manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    const std::string postHead = "POST /root/JobService.CreateJob HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // `raw` is sent as it stands. `status` and `text` give the expected body through
    // Dispatcher::errorBody. In the two size cases 65 << 10 is 66560 characters, just over the
    // 65536 of 64 KiB.
    struct Case {
        const char* what;
        std::string raw;
        int status;
        const char* text;
    } cases[] = {
        {"cross-site form post as text/plain", createJob("Content-Type: text/plain\r\n"), 415,
         "Unsupported Media Type"},
        {"post without a Content-Type", createJob(""), 415, "Unsupported Media Type"},
        {"JSON look-alike type", createJob("Content-Type: application/jsonp\r\n"), 415,
         "Unsupported Media Type"},
        {"compressed body", createJob("Content-Type: application/json\r\nContent-Encoding: gzip\r\n"), 415,
         "Unsupported Media Type"},
        {"foreign Origin", createJob("Content-Type: application/json\r\nOrigin: https://evil.example\r\n"),
         403, "Forbidden"},
        {"Origin null", createJob("Content-Type: application/json\r\nOrigin: null\r\n"), 403, "Forbidden"},
        {"rebound DNS name as Host",
         "POST /root/JobService.CreateJob HTTP/1.1\r\nHost: evil.example:22222\r\nContent-Type: "
         "application/json\r\nContent-Length: " +
             std::to_string(NewJob.size()) + "\r\n\r\n" + NewJob,
         421, "Misdirected Request"},
        {"HTTP/1.1 without Host",
         "POST /root/JobService.CreateJob HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(NewJob.size()) + "\r\n\r\n" + NewJob,
         400, "Bad Request"},
        {"conflicting lengths",
         postHead + "Content-Type: application/json\r\nContent-Length: " + std::to_string(NewJob.size()) +
             "\r\nContent-Length: 3\r\n\r\n" + NewJob,
         400, "Bad Request"},
        {"malformed length",
         postHead + "Content-Type: application/json\r\nContent-Length: 7x\r\n\r\n" + NewJob, 400,
         "Bad Request"},
        {"negative length",
         postHead + "Content-Type: application/json\r\nContent-Length: -1\r\n\r\n" + NewJob, 400,
         "Bad Request"},
        {"length and chunked",
         postHead +
             "Content-Type: application/json\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
         400, "Bad Request"},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, "Bad Request"},
        {"101 headers", postHead + manyHeaders + "\r\n", 431, "Request Header Fields Too Large"},
        {"headers over 64 KiB", postHead + "X-Big: " + std::string(65 << 10, 'a') + "\r\n\r\n", 431,
         "Request Header Fields Too Large"},
        {"request line over 64 KiB",
         "GET /root/" + std::string(65 << 10, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 431,
         "Request Header Fields Too Large"},
        // No body follows: the answer must come from the header alone.
        {"length beyond the body limit",
         postHead + "Content-Type: application/json\r\nContent-Length: " +
             std::to_string(std::size_t(1) << 33) + "\r\n\r\n",
         413, "Payload Too Large"},
        {"unknown expectation",
         postHead + "Content-Type: application/json\r\nExpect: 200-ok\r\nContent-Length: 2\r\n\r\n", 417,
         "Expectation Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for every case, because each refusal is expected to close the one it
        // came on.
        Raw conn(port);
        ASSERT_TRUE(conn.send(c.raw));
        auto t0 = Clock::now();
        Reply r = conn.read(2s);
        EXPECT_LT(Clock::now() - t0, 1s);
        EXPECT_EQ(r.status, c.status);
        // Compared with the dispatcher's own error body, so a refusal by the front looks to a
        // client like an error from a call.
        EXPECT_EQ(r.body, server::Dispatcher::errorBody(c.status, c.text));
        EXPECT_TRUE(r.hasHeader("Content-Type: application/json")) << r.head;
        EXPECT_TRUE(r.hasHeader("Connection: close")) << r.head;
        EXPECT_TRUE(conn.closesWithin(3s));
    }
    // Several of the cases carry a complete, valid CreateJob, so a refusal that still passed its
    // request on would show up here as a job.
    EXPECT_EQ(jobCount(), 0u);
}

// Only the single coding `chunked` frames a body besides Content-Length.
// Every other Transfer-Encoding is refused at the header and the connection
// closed, so the request hidden in the body (which a proxy reading the
// framing another way would pass on) is never executed; a coding beneath
// chunked that the server lacks is 501, an unsure framing 400.
TEST_F(FrontTest, TransferCodingsOtherThanChunkedAreRefused) {
    start();
    const std::string head = "POST /root/JobService.CreateJob HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\n";
    auto hex = [](std::size_t n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%zx", n);
        return std::string(buf);
    };
    const std::string chunkedJob = hex(NewJob.size()) + "\r\n" + NewJob + "\r\n0\r\n\r\n";
    // What follows the headers of a refused request: an empty chunked body,
    // then a whole request of its own.
    const std::string smuggled = "0\r\n\r\n" + createJob();
    // This length covers the empty chunked body and the hidden request together. Read by length,
    // the hidden request is part of the body; read as chunked, the body ends at once and the
    // hidden request stands as the next one on the connection.
    const std::string length = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
    // The version has a default, so a case names it just when it differs, as the HTTP/1.0 one
    // does.
    struct Case {
        const char* what;
        std::string fields; // the framing headers
        int status;
        const char* version = "HTTP/1.1";
    } refused[] = {
        {"chunked, identity", "Transfer-Encoding: chunked, identity\r\n", 400},
        {"identity", "Transfer-Encoding: identity\r\n", 400},
        {"identity with a length", "Transfer-Encoding: identity\r\n" + length, 400},
        {"xchunked", "Transfer-Encoding: xchunked\r\n", 400},
        {"xchunked with a length", "Transfer-Encoding: xchunked\r\n" + length, 400},
        {"gzip alone", "Transfer-Encoding: gzip\r\n", 400},
        {"chunked twice in one field", "Transfer-Encoding: chunked, chunked\r\n", 400},
        {"chunked twice in two fields", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
        {"chunked then identity in two fields",
         "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", 400},
        {"chunked with a parameter", "Transfer-Encoding: chunked;x=1\r\n", 400},
        {"empty value", "Transfer-Encoding: \r\n", 400},
        {"empty element after", "Transfer-Encoding: chunked,\r\n", 400},
        {"empty element before", "Transfer-Encoding: , chunked\r\n", 400},
        {"not a token", "Transfer-Encoding: \"chunked\"\r\n", 400},
        {"chunked and a length", "Transfer-Encoding: chunked\r\n" + length, 400},
        {"a length and chunked", length + "Transfer-Encoding: chunked\r\n", 400},
        {"gzip, chunked with a length", "Transfer-Encoding: gzip, chunked\r\n" + length, 400},
        {"chunked in HTTP/1.0", "Transfer-Encoding: chunked\r\n", 400, "HTTP/1.0"},
        {"gzip, chunked", "Transfer-Encoding: gzip, chunked\r\n", 501},
        {"deflate,chunked", "Transfer-Encoding: deflate,chunked\r\n", 501},
        {"identity, chunked", "Transfer-Encoding: identity, chunked\r\n", 501},
        {"gzip and chunked in two fields", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        Raw conn(port);
        std::string raw = head + c.fields + "\r\n" + smuggled;
        // find() returns the first match, which is in the outer request line; the hidden request
        // keeps its HTTP/1.1. Both versions are eight characters long, so nothing else shifts.
        raw.replace(raw.find("HTTP/1.1"), 8, c.version);
        ASSERT_TRUE(conn.send(raw));
        Reply r = conn.read(2s);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, server::Dispatcher::errorBody(c.status,
                                                        c.status == 501 ? "Not Implemented" : "Bad Request"));
        EXPECT_TRUE(r.hasHeader("Connection: close")) << r.head;
        // read() has already taken the refusal out of the buffer. An answer to the hidden request
        // would therefore be left in `after`.
        std::string after;
        EXPECT_TRUE(conn.closesWithin(3s, &after));
        EXPECT_EQ(after, "") << "only one answer";
    }
    EXPECT_EQ(jobCount(), 0u) << "neither a refused request nor the one in its body was executed";

    // The coding's name is matched without regard to case, and a space or tab around it does not
    // count as part of it.
    const char* served[] = {"chunked", "Chunked", "CHUNKED", " chunked\t"};
    std::size_t created = 0;
    for (const char* te : served) {
        SCOPED_TRACE(te);
        Raw conn(port);
        ASSERT_TRUE(conn.send(head + "Transfer-Encoding: " + te + "\r\n\r\n" + chunkedJob));
        Reply r = conn.read();
        EXPECT_EQ(r.status, 200) << r.body;
        // The answer holds the number of the new job, which counts up from 1 in this test's new
        // database. Expecting 1, 2, 3 and 4 in turn shows that each request ran once and that none
        // of the refused ones had used up a number.
        EXPECT_EQ(r.body, "{\"result\":[" + std::to_string(++created) + "]}");
    }
    EXPECT_EQ(jobCount(), created);
}

// What our own client, the framework client and a listed browser page send
// passes the same checks.
TEST_F(FrontTest, AcceptsJsonPostsListedOriginsAndOwnHostNames) {
    // The host name is configured in mixed case while the request below sends it in lower case, so
    // the comparison must ignore case.
    start([](server::ServerConfig& c) {
        c.allowedOrigins = {"https://shop.example"};
        c.hostNames = {"Workshop.Example"};
    });
    const std::string json = "Content-Type: application/json\r\n";
    struct Case {
        const char* what;
        std::string raw;
    } cases[] = {
        {"JSON with a charset", createJob("Content-Type: application/json; charset=UTF-8\r\n")},
        {"JSON in other case", createJob("Content-Type: Application/JSON\r\n")},
        {"listed Origin", createJob(json + "Origin: https://shop.example\r\n")},
        {"Host localhost with a port", "POST /root/JobService.CreateJob HTTP/1.1\r\nHost: localhost:1\r\n" +
                                           json + "Content-Length: " + std::to_string(NewJob.size()) +
                                           "\r\n\r\n" + NewJob},
        {"configured name in any case",
         "POST /root/JobService.CreateJob HTTP/1.1\r\nHost: workshop.example\r\n" + json +
             "Content-Length: " + std::to_string(NewJob.size()) + "\r\n\r\n" + NewJob},
        {"Content-Encoding identity", createJob(json + "Content-Encoding: identity\r\n")},
        {"HTTP/1.0 without Host", "POST /root/JobService.CreateJob HTTP/1.0\r\n" + json + "Content-Length: " +
                                      std::to_string(NewJob.size()) + "\r\n\r\n" + NewJob},
    };
    std::size_t created = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw conn(port);
        ASSERT_TRUE(conn.send(c.raw));
        Reply r = conn.read();
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.body, "{\"result\":[" + std::to_string(++created) + "]}");
    }
    // GET needs no Content-Type; Expect: 100-continue gets its interim answer first.
    Raw get(port);
    get.send(request("GET", "/root/timestamp", "", ""));
    EXPECT_EQ(get.read().status, 200);
    Raw expect(port);
    // The headers go out alone and the body waits for the interim answer. The 100 has no
    // Content-Length, so read() returns it by itself and the second read() on the same connection
    // gets the real answer. The call asks for the contract and makes no job, which leaves
    // `created` right for the last check.
    expect.send("POST /root/JobService._contract_ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json +
                "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(expect.read().status, 100);
    expect.send("[]");
    EXPECT_EQ(expect.read().body, "{\"result\":[\"1\"]}");
    EXPECT_EQ(jobCount(), created);
}

// A 0.5 MB gzip body that would inflate to 512 MiB is refused before it is
// read: nothing executed and the memory stays flat.
TEST_F(FrontTest, CompressedBodyBombIsRefusedWithMemoryFlat) {
    start();
    // Built before the first memory reading, so the bytes of the body itself and the buffers used
    // to make it do not count as growth.
    const std::string bomb = gzipBomb(512);
    ASSERT_LT(bomb.size(), std::size_t(1) << 20);
    const std::size_t before = residentBytes();
    Raw conn(port);
    conn.send("POST /root/JobService.CreateJob HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
              "application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
              std::to_string(bomb.size()) + "\r\n\r\n");
    // The result is not checked: the server may answer from the headers and close while the body
    // is still being sent, and the send then fails with the answer already on its way.
    conn.send(bomb);
    Reply r = conn.read();
    EXPECT_EQ(r.status, 415);
    EXPECT_TRUE(conn.closesWithin(3s));
    const std::size_t after = residentBytes();
    // The sizes are unsigned. If the memory shrank, the plain difference would wrap to a huge
    // number, so that case counts as no growth.
    const double growthMiB = after > before ? double(after - before) / (1 << 20) : 0.0;
    RecordProperty("resident_growth_kib", int(growthMiB * 1024));
    std::cout << "resident memory growth with the bomb: " << growthMiB << " MiB\n";
    // Leaves room for ordinary allocations while staying far below the 512 MiB that inflating the
    // body would take.
    EXPECT_LT(growthMiB, 16.0);
    EXPECT_EQ(jobCount(), 0u);
}

// The status line names the status the dispatcher chose, whatever it is.
TEST_F(FrontTest, StatusLinesCarryTheirReasonPhrases) {
    // Sessions are switched back on for the 401 case. The contract call in the first case is
    // answered 200 without one all the same.
    start([](server::ServerConfig& c) { c.auth.required = true; });
    struct Case {
        std::string raw;
        const char* line;
    } cases[] = {
        {request("POST", "/root/JobService._contract_", "[]"), "HTTP/1.1 200 OK"},
        {"GET /root/timestamp HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {request("POST", "/root/JobService.ListJobsByStatus", "[15]"), "HTTP/1.1 401 Unauthorized"},
        {request("PUT", "/root/timestamp", "", ""), "HTTP/1.1 404 Not Found"},
        {request("POST", "/root/JobService._contract_", "[]", "Content-Type: text/plain\r\n"),
         "HTTP/1.1 415 Unsupported Media Type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Raw conn(port);
        conn.send(c.raw);
        const Reply r = conn.read();
        // rfind with position 0 tests whether head begins with the text. The line break added to
        // it makes the reason phrase end there, so a longer phrase would not pass.
        EXPECT_EQ(r.head.rfind(std::string(c.line) + "\r\n", 0), 0u) << r.head;
    }
}

// Five requests in one write: five answers in their order, each executed once.
TEST_F(FrontTest, PipelinedRequestsAreAnsweredInOrder) {
    start();
    Raw conn(port);
    std::string five;
    for (int i = 0; i < 5; ++i)
        five += createJob();
    // A GET closes the row of creations, so a request of another kind has to wait its turn too.
    // Its answer is a list of lists, which cannot be mistaken for the number of a job.
    five += request("GET", "/root/JobService.ListFaults", "", "");
    ASSERT_TRUE(conn.send(five));
    for (int i = 1; i <= 5; ++i) {
        Reply r = conn.read();
        EXPECT_EQ(r.status, 200);
        // The job numbers rise in the order of execution, so finding 1 to 5 in the answers in turn
        // shows that both the execution and the answers kept the order of sending.
        EXPECT_EQ(r.body, "{\"result\":[" + std::to_string(i) + "]}");
    }
    Reply faults = conn.read();
    EXPECT_EQ(faults.status, 200);
    EXPECT_EQ(faults.body.rfind("{\"result\":[[", 0), 0u) << faults.body;
    EXPECT_EQ(jobCount(), 5u);
}

// A request followed by a half-close is answered; one cut short by it is
// neither executed nor answered.
TEST_F(FrontTest, HalfClosedRequestIsAnsweredOrNotExecuted) {
    start();
    const std::string whole = createJob();
    // The cuts are taken from the request's text. Five bytes fewer leaves 63 of the 68 body bytes,
    // and the first 30 characters end within the path of the request line.
    struct Case {
        const char* what;
        std::string sent;
        bool executed;
    } cases[] = {
        {"whole request", whole, true},
        {"two whole requests", whole + whole, true},
        {"body cut short", whole.substr(0, whole.size() - 5), false},
        {"headers cut short", whole.substr(0, 30), false},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw conn(port);
        conn.send(c.sent);
        conn.halfClose();
        std::string answers;
        // Reads until the server closes, so `answers` holds everything that was sent back, whether
        // one answer, two or none.
        EXPECT_TRUE(conn.closesWithin(3s, &answers));
        // Every whole request has the same length, so the size gives their number: two in a row
        // are 2 * size / size = 2.
        const std::size_t n = c.executed ? (c.sent.size() / whole.size()) : 0;
        // The jobs of earlier cases stay in the database, so the expected count adds up over the
        // loop: 1, then 3, and still 3 after the two cut requests.
        expected += n;
        std::size_t count = 0;
        for (std::size_t at = 0; (at = answers.find("HTTP/1.1 200 OK", at)) != std::string::npos; ++at)
            ++count;
        EXPECT_EQ(count, n) << answers;
        EXPECT_EQ(jobCount(), expected);
    }
}

TEST_F(FrontTest, ConnectionCloseAndHttp10AreHonoured) {
    start();
    struct Case {
        const char* version;
        const char* connection;
        bool keptOpen;
        const char* answered; // the Connection header of the answer, "" for none
    } cases[] = {
        {"HTTP/1.1", "", true, ""},
        {"HTTP/1.1", "Connection: close\r\n", false, "Connection: close"},
        {"HTTP/1.1", "Connection: keep-alive\r\n", true, ""},
        {"HTTP/1.0", "", false, "Connection: close"},
        {"HTTP/1.0", "Connection: keep-alive\r\n", true, "Connection: keep-alive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.connection);
        Raw conn(port);
        conn.send(request("GET", "/root/timestamp", "", c.connection, c.version));
        Reply r = conn.read();
        EXPECT_EQ(r.status, 200);
        if (*c.answered) {
            EXPECT_TRUE(r.hasHeader(c.answered)) << r.head;
        } else {
            EXPECT_EQ(r.head.find("Connection:"), std::string::npos) << r.head;
        }
        if (c.keptOpen) {
            // An open socket alone would prove little, so a second request has to be answered on
            // it.
            conn.send(request("GET", "/root/timestamp", "", c.connection, c.version));
            EXPECT_EQ(conn.read().status, 200) << "the connection serves on";
        } else {
            EXPECT_TRUE(conn.closesWithin(3s));
        }
    }
}

// Beyond the limit of one address a new connection gets a 503 and is
// closed; the open ones and other addresses are served.
TEST_F(FrontTest, ConnectionsPerAddressAreLimited) {
    start([](server::ServerConfig& c) { c.maxConnectionsPerAddress = 3; });
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Raw>(port));
        // Each is accepted and counted before the next connects.
        held.back()->send(request("GET", "/root/timestamp", "", ""));
        ASSERT_EQ(held.back()->read().status, 200);
    }
    Raw fourth(port);
    // The fourth sends nothing. The refusal comes for the connection itself, before there is a
    // request to look at.
    Reply refused = fourth.read(2s);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, server::Dispatcher::errorBody(503, "Too many connections from this address"));
    EXPECT_TRUE(fourth.closesWithin(2s));

    // The refused newcomer must not have cost the counted connections anything, so all three are
    // used once more.
    for (auto& h : held) {
        h->send(request("GET", "/root/timestamp", "", ""));
        EXPECT_EQ(h->read().status, 200);
    }
    Raw other(port, "127.0.0.2");
    other.send(request("GET", "/root/timestamp", "", ""));
    EXPECT_EQ(other.read().status, 200);

    // A place that comes free is given to the next connection.
    held.pop_back();
    Reply again;
    // The server learns of the closed connection a moment later and may still refuse the first
    // tries. `next` is destroyed at the end of each round, so a try that failed does not keep a
    // place itself.
    for (auto until = Clock::now() + 2s; again.status != 200 && Clock::now() < until;) {
        Raw next(port);
        next.send(request("GET", "/root/timestamp", "", ""));
        again = next.read(1s);
        if (again.status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(again.status, 200);
}

// At the cap on connections in all (not per address) a new connection
// closes the one that has waited longest for a request; when every one is
// in the middle of a request, the new one gets a 503.
TEST_F(FrontTest, AtTheTotalCapTheLongestIdleConnectionMakesRoom) {
    start([](server::ServerConfig& c) { c.maxConnections = 4; });
    // Sends a request and waits for its answer. Once it returns true the connection has been
    // accepted and used, which fixes its place in the order of waiting.
    auto served = [](Raw& conn) {
        return conn.send(request("GET", "/root/timestamp", "", "")) && conn.read().status == 200;
    };
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Raw>(port));
        ASSERT_TRUE(served(*held.back())) << i;
    }
    // The server has seen what a client did once its count of idle
    // connections says so.
    auto idleBecomes = [&](std::size_t n) {
        // The answer can reach the client shortly before the server counts the connection as idle
        // again, so the count is polled. The comparison after the loop gives the count one last
        // look when the time is up.
        for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(1ms))
            if (srv->idleConnections() == n) return true;
        return srv->idleConnections() == n;
    };
    // The first is used again: the second has now waited longest.
    ASSERT_TRUE(served(*held[0]));
    // The order of waiting is now connection 1, 2, 3 and then 0, so connection 1 has to go,
    // although 0 was opened first.
    ASSERT_TRUE(idleBecomes(4)) << "the first waits again";
    Raw fifth(port, "127.0.0.2");
    EXPECT_TRUE(served(fifth)) << "a fifth connection is served";
    EXPECT_TRUE(held[1]->closesWithin(2s)) << "the longest idle one was closed";
    for (int i : {0, 2, 3})
        EXPECT_TRUE(served(*held[std::size_t(i)])) << "connection " << i << " serves on";

    // Each begins a request and leaves it unfinished: none is idle.
    for (Raw* busy : {held[0].get(), held[2].get(), held[3].get(), &fifth})
        ASSERT_TRUE(busy->send("GET /root/timestamp HTTP/1.1\r\n"));
    // The request line alone is enough to take a connection out of the idle ones. Without this
    // wait the newcomer might arrive while one of them still counted as idle and take its place.
    ASSERT_TRUE(idleBecomes(0)) << "each has begun a request";
    Raw refused(port, "127.0.0.3");
    const Reply r = refused.read(2s);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, server::Dispatcher::errorBody(503, "Too many connections"));
    EXPECT_TRUE(refused.closesWithin(2s));

    // One finishes its request and so waits again: the next newcomer takes its place.
    ASSERT_TRUE(held[2]->send("Host: 127.0.0.1\r\n\r\n"));
    // The blank line completes the request begun above. Connection 2 is then the one idle
    // connection among four, so it is the one the next newcomer replaces.
    ASSERT_EQ(held[2]->read().status, 200);
    Reply again;
    // Connection 2 may be counted as idle a little after its answer arrives, and until then a
    // newcomer still gets the 503; hence the repeated tries.
    for (auto until = Clock::now() + 2s; again.status != 200 && Clock::now() < until;) {
        Raw next(port, "127.0.0.3");
        next.send(request("GET", "/root/timestamp", "", ""));
        again = next.read(1s);
        if (again.status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(held[2]->closesWithin(2s));
    // These three were in the middle of a request throughout. Sending the rest now shows that
    // neither the refused newcomer nor the admitted one disturbed them.
    for (Raw* busy : {held[0].get(), held[3].get(), &fifth}) {
        ASSERT_TRUE(busy->send("Host: 127.0.0.1\r\n\r\n"));
        EXPECT_EQ(busy->read().status, 200) << "a request under way is never cut off";
    }
}

// The cap is the descriptor limit less the headroom for what the server
// holds open besides its connections; a limit too low for that is halved.
TEST(FrontLimitsTest, ConnectionCapFollowsTheDescriptorLimit) {
    using server::HttpFront;
    // For 64 workers and 16 I/O threads this is 96 + 240 + 51 + 16 = 403, and for 4 and 2 it is 96
    // + 18 + 9 + 16 = 139. The table below subtracts these two sums from the limits.
    EXPECT_EQ(HttpFront::descriptorHeadroom(64, 16), 96u + 3 * 80 + 3 * 17 + 16);
    EXPECT_EQ(HttpFront::descriptorHeadroom(4, 2), 139u);
    // With 4 workers and 2 I/O threads, 300 leaves 300 - 139 = 161 and 171 leaves 32. At 170 just
    // 31 would be left, so half the limit, 85, is used instead. A limit of 256 is below the 403 of
    // the larger setup and gives 128. A limit of 1 still gives 1, not the 0 that halving would.
    struct Case {
        std::uint64_t limit;
        std::size_t workers, ioThreads, cap;
    } cases[] = {
        {1024, 64, 16, 1024 - 403},
        {524288, 64, 16, 524288 - 403},
        {1024, 4, 2, 1024 - 139},
        {300, 4, 2, 161},
        {171, 4, 2, 32}, // the smallest limit that leaves the whole headroom
        {170, 4, 2, 85},
        {256, 64, 16, 128},
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " descriptors, " + std::to_string(c.workers) + " workers, " +
                     std::to_string(c.ioThreads) + " I/O threads");
        EXPECT_EQ(HttpFront::connectionCap(c.limit, c.workers, c.ioThreads), c.cap);
    }

    // Started without a cap, the front takes it from the process's limit.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The soft limit is set to 600 next. Asking for at least that much first means the limit is
    // lowered or kept, which needs no special rights.
    ASSERT_GE(saved.rlim_cur, 600u);
    rlimit lowered = saved;
    lowered.rlim_cur = 600;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::size_t cap = 0;
    {
        // The block destroys the front before the saved limit is put back, so its whole life falls
        // under the lowered one and the tests after it run with the usual limit.
        server::HttpFrontConfig c;
        c.port = 0;
        c.workers = 8;
        c.ioThreads = 3;
        // No request is sent in this test; the handler is there because the front is built with
        // one.
        server::HttpFront front(c, [](server::HttpRequest&, server::HttpWorker&) {
            return server::Answer{200, "application/json", "{}"};
        });
        front.start();
        cap = front.maxConnections();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Checked twice: against the function tested above, and against the sum written out, 600 - 96
    // - 33 - 12 - 16 = 443, so a mistake in the function cannot confirm itself.
    EXPECT_EQ(cap, HttpFront::connectionCap(600, 8, 3));
    EXPECT_EQ(cap, 600u - 96 - 3 * 11 - 3 * 4 - 16);
}

// The program under a low `ulimit -n`: a soft limit under the hard one is
// raised to it, and with the hard limit low too, clients beyond what the
// descriptors allow are still served (each closing the longest-idle
// connection) and the database keeps the descriptors it needs.
class DescriptorLimitTest : public ::testing::Test {
protected:
    // Without the path of the program the test is skipped. TearDown still runs after a skip, so it
    // checks each of pid, out and dir before using it.
    void SetUp() override {
        bin = std::getenv("VANTORLY_SERVER_BIN");
        if (!bin) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
        dir = freshTempDir("fdlimit");
    }
    void TearDown() override {
        // pid is -1 before the fork and after a failed one, and kill(-1) would signal every
        // process the user may signal. Waiting for the child afterwards means it has ended before
        // its directory is deleted, and leaves no zombie.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        // The reading end stays open as long as the server runs, because a write to a pipe without
        // a reader fails.
        if (out >= 0) ::close(out);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Starts the server with these descriptor limits; returns its port, 0 when it did not start.
    int startServer(rlim_t soft, rlim_t hard) {
        const std::string db = (dir / "server.db").string();
        // Four workers and two I/O threads are the numbers behind the headroom of 139 that the
        // tests below count on. Port 0 lets the system choose the port, which is then read from
        // the program's first line of output.
        std::vector<std::string> args = {bin,         "--db",      db,  "--port",       "0",
                                         "--no-auth", "--workers", "4", "--io-threads", "2",
                                         "--drain-seconds", "0"};
        // The pointers lead into the strings of `args`, which must not change until the exec. The
        // lists are built before the fork because the child of a program with threads may call
        // just async-signal-safe functions until then, and allocating memory is not one of them.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // This is the child's whole environment; nothing is inherited from the test's.
        std::string password = "VANTORLY_ADMIN_PASSWORD=limit-pw";
        std::vector<char*> envp{password.data(), nullptr};
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return 0;
        pid = ::fork();
        if (pid == 0) {
            const rlimit limit{soft, hard};
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::setsid();
            // Resource limits survive an exec, so setting them here makes the program start under
            // them. _exit leaves without the test program's exit handlers and without writing out
            // its copied buffers a second time.
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The parent has closed its copy of the writing end, so a child that dies early gives an
        // end of input below instead of a wait for the time-out.
        out = pipeFds[0];
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        // Reads byte by byte up to the first line break, waiting at most ten seconds for each
        // byte. If the program fails to start, the line is empty or different, the prefix does not
        // match and the result is 0.
        while (::poll(&p, 1, 10000) > 0 && ::read(out, &c, 1) == 1 && c != '\n')
            line += c;
        const std::string prefix = "vantorly-server listening on 127.0.0.1:";
        return line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
    }
    // The soft and hard "Max open files" of the server process.
    std::string openFileLimits() {
        // Read from the kernel's view of the process, so it shows the limits in force and not
        // those the program was started with. "Max open files" is 14 characters long, and the soft
        // and hard values follow it.
        std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Max open files", 0) == 0) {
                std::istringstream fields(line.substr(14));
                std::string softText, hardText;
                fields >> softText >> hardText;
                return softText + " " + hardText;
            }
        return "";
    }

    const char* bin = nullptr;
    std::filesystem::path dir;
    pid_t pid = -1;
    int out = -1;
};

TEST_F(DescriptorLimitTest, SoftLimitIsRaisedToTheHardOne) {
    ASSERT_GT(startServer(256, 2048), 0);
    // Started with 256, the program has raised its own soft limit to 2048; the hard one is as it
    // was given.
    EXPECT_EQ(openFileLimits(), "2048 2048");
}

TEST_F(DescriptorLimitTest, ClientsBeyondTheLimitAreServed) {
    // 300 descriptors: 161 connections (see ConnectionCapFollowsTheDescriptorLimit).
    const int port = startServer(300, 300);
    ASSERT_GT(port, 0);
    ASSERT_EQ(openFileLimits(), "300 300");
    // 8 addresses with 50 kept-alive connections each, one after the other.
    std::vector<std::unique_ptr<Raw>> conns;
    for (int i = 0; i < 400; ++i) {
        const std::string from = "127.0.0." + std::to_string(10 + i / 50);
        conns.push_back(std::make_unique<Raw>(port, from.c_str()));
        ASSERT_TRUE(conns.back()->connected()) << i;
        conns.back()->send(request("GET", "/root/timestamp", "", ""));
        ASSERT_EQ(conns.back()->read(2s).status, 200) << "connection " << i << " from " << from;
    }
    EXPECT_TRUE(conns.front()->closesWithin(2s)) << "the longest idle was closed";
    // The newest are still open, and calls reach the database.
    for (std::size_t i = conns.size() - 100; i < conns.size() - 1; ++i) {
        conns[i]->send(request("GET", "/root/timestamp", "", ""));
        EXPECT_EQ(conns[i]->read(2s).status, 200) << "connection " << i;
    }
    // Creating a job needs the database's files, so its success shows that the connections have
    // not used up the descriptors.
    conns.back()->send(createJob());
    const Reply created = conns.back()->read(5s);
    EXPECT_EQ(created.status, 200);
    EXPECT_EQ(created.body, "{\"result\":[1]}");
}

// Past the keep-alive time, the header time or the minimum body rate the
// connection is closed unanswered, and a cut request is not executed.
TEST_F(FrontTest, TimeLimitsCloseConnectionsUnanswered) {
    // The limits are short so that the test stays quick: one second idle, 300 ms for the headers,
    // and for the body 300 ms of grace and then at least 1000 bytes a second.
    start([](server::ServerConfig& c) {
        c.keepAliveSeconds = 1;
        c.headerTime = 300ms;
        c.bodyGrace = 300ms;
        c.minBodyBytesPerSecond = 1000;
    });
    {
        SCOPED_TRACE("idle after a served request");
        Raw conn(port);
        conn.send(request("GET", "/root/timestamp", "", ""));
        ASSERT_EQ(conn.read().status, 200);
        auto t0 = Clock::now();
        std::string extra;
        EXPECT_TRUE(conn.closesWithin(3s, &extra));
        // 800 ms and not the full second, because the server's time starts when it has answered, a
        // little before the client has read the answer and taken t0.
        EXPECT_GE(Clock::now() - t0, 800ms);
        EXPECT_EQ(extra, "");
    }
    // Both cases keep sending, so a limit on silence alone would not end them. Two bytes every 50
    // ms are about 40 a second against the 1000 required. The body begins with complete JSON, so
    // just the declared length of 100000 tells that it is unfinished.
    struct Case {
        const char* what;
        std::string start;
        std::string trickle; // sent every 50 ms
    } cases[] = {
        {"headers a line at a time", "POST /root/JobService.CreateJob HTTP/1.1\r\n", "X-More: yes\r\n"},
        {"body under the minimum rate",
         "POST /root/JobService.CreateJob HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/json\r\nContent-Length: 100000\r\n\r\n" +
             NewJob,
         "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raw conn(port);
        conn.send(c.start);
        auto t0 = Clock::now();
        bool closed = false;
        while (!closed && Clock::now() - t0 < 3s) {
            // The send fails once the server has closed the connection, which ends the loop just
            // as a close seen by closesWithin() does. That call also sets the pace, as it waits up
            // to 50 ms in each round.
            if (!conn.send(c.trickle)) break;
            std::string extra;
            closed = conn.closesWithin(50ms, &extra);
            EXPECT_EQ(extra, "") << "nothing is answered";
        }
        EXPECT_LT(Clock::now() - t0, 2s);
    }
    EXPECT_EQ(jobCount(), 0u);
}

// A call that takes long holds up no other connection, wherever it runs: on
// its lane's own thread (its connection alone there) or on a worker. Over the
// front alone, with a handler that keeps "/hold" until it is let go.
class HeldCall {
public:
    // Blocks the thread the front called it on, which is the point of the test. The wait gives up
    // the mutex, so waitHeld() and release() can get in. The limit of ten seconds lets the front
    // stop even if a failed check leaves the test before release().
    server::Answer handle(const server::HttpRequest& r) {
        if (r.path != "/hold") return {200, "application/json", "{\"result\":[\"quick\"]}"};
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 10s, [&] { return released_; });
        return {200, "application/json", "{\"result\":[\"held\"]}"};
    }
    // True once a /hold request is inside handle(). The predicate also covers a request that got
    // there before this call, so no notification is lost.
    bool waitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // Guards both flags, which the front's thread and the test's thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    // Neither flag is reset, so one object serves for one held call; the test makes a new one in
    // every round.
    bool held_ = false;
    bool released_ = false;
};

// Tries each number of lanes with one to four connections and with every one of them as the
// holder. That is 1 + 2 + 3 + 4 = 10 rounds per number of lanes and 30 in all, so the held call
// meets lanes it shares and lanes it has to itself.
TEST(FrontLanesTest, LongCallHoldsUpNoOtherConnection) {
    for (std::size_t lanes : {1, 2, 3}) {
        for (std::size_t open = 1; open <= 4; ++open) {
            for (std::size_t holder = 0; holder < open; ++holder) {
                SCOPED_TRACE("lanes " + std::to_string(lanes) + ", connections " + std::to_string(open) +
                             ", holding " + std::to_string(holder));
                // Declared before the front, whose handler refers to it, so it is destroyed after
                // the front.
                HeldCall held;
                server::HttpFrontConfig c;
                c.port = 0;
                c.ioThreads = lanes;
                c.workers = 4;
                server::HttpFront front(
                    c, [&](server::HttpRequest& r, server::HttpWorker&) { return held.handle(r); });
                const int port = front.start();
                std::vector<std::unique_ptr<Raw>> conns;
                for (std::size_t i = 0; i < open; ++i)
                    conns.push_back(std::make_unique<Raw>(port));
                // Each connection has been served once, so each sits on its lane.
                for (auto& conn : conns) {
                    conn->send(request("GET", "/quick", "", ""));
                    ASSERT_EQ(conn->read().status, 200);
                }
                conns[holder]->send(request("GET", "/hold", "", ""));
                // Without this wait the quick requests could be answered before the held call had
                // started, and the round would show nothing.
                ASSERT_TRUE(held.waitHeld());
                for (std::size_t i = 0; i < open; ++i) {
                    if (i == holder) continue;
                    conns[i]->send(request("GET", "/quick", "", ""));
                    EXPECT_EQ(conns[i]->read(1s).status, 200) << "connection " << i;
                }
                Raw fresh(port);
                fresh.send(request("GET", "/quick", "", ""));
                EXPECT_EQ(fresh.read(1s).body, "{\"result\":[\"quick\"]}") << "a new connection";
                // The checks above ran while the call was held. Now it is let go, and its own
                // connection must still get its answer.
                held.release();
                EXPECT_EQ(conns[holder]->read().body, "{\"result\":[\"held\"]}");
            }
        }
    }
}

class TlsTest : public FrontTest {
protected:
    // The base class makes the directory, so it has to run before the file names are formed. The
    // default certificate uses an elliptic-curve key.
    void SetUp() override {
        FrontTest::SetUp();
        cert = (dir / "cert.pem").string();
        key = (dir / "key.pem").string();
        makeCertificate(cert, key);
    }
    void makeCertificate(const std::string& certFile, const std::string& keyFile,
                         const std::string& keyType = "ec -pkeyopt ec_paramgen_curve:prime256v1") {
        // Makes a self-signed certificate with the openssl command. The key has no passphrase, so
        // the server can load it without asking. The address is given as a subject alternative
        // name, because that is where a client looks when it verifies a connection to an IP
        // address.
        const std::string cmd = "openssl req -x509 -newkey " + keyType +
                                " -nodes -days 2 "
                                "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                keyFile + "' -out '" + certFile + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string cert, key;
};

TEST_F(TlsTest, ServesHttpsOnlyWithTheGivenCertificate) {
    start([&](server::ServerConfig& c) {
        c.tlsCertFile = cert;
        c.tlsKeyFile = key;
    });
    httplib::SSLClient https("127.0.0.1", port);
    // The certificate is self-signed, so it serves as its own authority, and the client can verify
    // the server fully.
    https.set_ca_cert_path(cert.c_str());
    https.enable_server_certificate_verification(true);
    https.set_keep_alive(true);
    for (int i = 0; i < 2; ++i) {
        auto res = https.Post("/root/JobService._contract_", "[]", "application/json");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, "{\"result\":[\"1\"]}");
    }
    auto refused = https.Post("/root/JobService.CreateJob", NewJob, "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 415) << "the same checks over TLS";

    // Plain HTTP gets no answer.
    Raw plain(port);
    plain.send(request("GET", "/root/timestamp", "", ""));
    std::string extra;
    EXPECT_TRUE(plain.closesWithin(3s, &extra));
    // Bytes of some kind may come back, since a TLS server can send an alert when the handshake
    // fails. So the check is for an HTTP answer and not for silence.
    EXPECT_EQ(extra.find("HTTP/1.1"), std::string::npos);
}

// The suite a client agrees on with the server when it offers only
// `suites` (TLS 1.2 names, or with tls13 the TLS 1.3 ones); "" when the
// handshake fails.
std::string negotiatedSuite(int port, const std::string& suites, bool tls13 = false) {
    // Minimum and maximum are set to the same version, so the handshake either uses that one or
    // fails; no other version can hide a refusal.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    // The client offers whatever it is told to, however weak (this
    // OpenSSL may be built without some, such as the DHE suites).
    const bool set = tls13 ? SSL_CTX_set_ciphersuites(ctx, suites.c_str()) == 1
                           : SSL_CTX_set_cipher_list(ctx, (suites + ":@SECLEVEL=0").c_str()) == 1;
    std::string chosen;
    // A suite this OpenSSL does not have leaves the list unset, and the result is "" as for a
    // failed handshake.
    if (set) {
        Raw tcp(port);
        SSL* ssl = SSL_new(ctx);
        // SSL_set_fd does not take over the descriptor. SSL_free leaves it open and `tcp` closes
        // it at the end of the block.
        SSL_set_fd(ssl, tcp.fd());
        if (SSL_connect(ssl) == 1) chosen = SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
        SSL_free(ssl);
    }
    SSL_CTX_free(ctx);
    return chosen;
}

// Every TLS 1.2 suite this OpenSSL knows, by name.
std::vector<std::string> allTls12Suites() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // ALL leaves out the suites without encryption and COMPLEMENTOFALL adds them; level 0 keeps
    // OpenSSL from dropping the weaker ones. The result is the widest list to test the server
    // with.
    SSL_CTX_set_cipher_list(ctx, "ALL:COMPLEMENTOFALL:@SECLEVEL=0");
    SSL* ssl = SSL_new(ctx);
    std::vector<std::string> names;
    // The list belongs to `ssl` and is not freed here. The names are copied into strings. TLS 1.3
    // suites are in it whatever the cipher string says, so they are filtered out below.
    STACK_OF(SSL_CIPHER)* list = SSL_get_ciphers(ssl);
    for (int i = 0; i < sk_SSL_CIPHER_num(list); ++i) {
        const SSL_CIPHER* c = sk_SSL_CIPHER_value(list, i);
        if (std::string_view(SSL_CIPHER_get_version(c)) != "TLSv1.3")
            names.emplace_back(SSL_CIPHER_get_name(c));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return names;
}

// TLS 1.2 is spoken only with ECDHE and an AEAD cipher, in the server's
// order; static RSA, DHE and CBC suites find no partner. TLS 1.3 keeps
// OpenSSL's suites.
TEST_F(TlsTest, OffersOnlyForwardSecretAeadSuitesInItsOwnOrder) {
    // The second certificate has an RSA key, since the ECDHE-RSA suites and those with static RSA
    // can be negotiated just with such a key. With the first certificate alone their refusal would
    // mean nothing.
    const std::string rsaCert = (dir / "rsa-cert.pem").string(), rsaKey = (dir / "rsa-key.pem").string();
    makeCertificate(rsaCert, rsaKey, "rsa:2048");
    const std::vector<std::string> every = allTls12Suites();
    // A short list would make the loop over it prove little, so the test insists on a good number
    // of suites.
    ASSERT_GT(every.size(), 30u);
    struct Case {
        const char* what;
        std::string cert, key;
        std::set<std::string> accepted;
        std::vector<const char*> refusedExamples;
        std::string clientOrder, serverChoice;
    } cases[] = {
        {"ECDSA certificate",
         cert,
         key,
         {"ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-CHACHA20-POLY1305"},
         {"ECDHE-ECDSA-AES128-SHA", "ECDHE-ECDSA-AES256-SHA384", "ECDHE-ECDSA-AES128-CCM"},
         "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256",
         "ECDHE-ECDSA-AES128-GCM-SHA256"},
        {"RSA certificate",
         rsaCert,
         rsaKey,
         {"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-CHACHA20-POLY1305"},
         {"AES128-GCM-SHA256", "AES256-SHA", "AES128-SHA256", "ECDHE-RSA-AES128-SHA",
          "ECDHE-RSA-AES128-SHA256"},
         "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256",
         "ECDHE-RSA-AES128-GCM-SHA256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start([&](server::ServerConfig& cfg) {
            cfg.tlsCertFile = c.cert;
            cfg.tlsKeyFile = c.key;
        });
        // Each suite offered alone.
        std::set<std::string> accepted;
        // A suite counts as accepted when it is offered alone and comes out as the choice. The
        // sets are compared for equality, so one suite too many fails the test as much as one too
        // few.
        for (const std::string& suite : every)
            if (negotiatedSuite(port, suite) == suite) accepted.insert(suite);
        EXPECT_EQ(accepted, c.accepted);
        for (const char* weak : c.refusedExamples) {
            // A name OpenSSL did not know would simply be ignored in the client's list, and the
            // next check would pass without testing the server.
            ASSERT_NE(std::find(every.begin(), every.end(), weak), every.end()) << weak << " is known";
            // The client puts the unwanted suite first and an accepted one second. The server must
            // choose the second, which shows that it skips the first instead of failing the
            // handshake.
            EXPECT_EQ(negotiatedSuite(port, std::string(weak) + ":" + *c.accepted.begin()),
                      *c.accepted.begin())
                << weak << " offered first is passed over";
        }
        // clientOrder lists the accepted suites with ChaCha20 first and AES-128 last, and the
        // result must be AES-128. A server that followed the client would choose ChaCha20.
        EXPECT_EQ(negotiatedSuite(port, c.clientOrder), c.serverChoice) << "the server's order wins";
        for (const char* suite :
             {"TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256", "TLS_AES_128_GCM_SHA256"})
            EXPECT_EQ(negotiatedSuite(port, suite, true), suite) << "TLS 1.3";
        // OpenSSL knows this TLS 1.3 suite but does not enable it by default, so a client that
        // offers nothing else finds no match.
        EXPECT_EQ(negotiatedSuite(port, "TLS_AES_128_CCM_SHA256", true), "") << "TLS 1.3 as OpenSSL has it";
        // The next start() uses the same database file. Assigning the new server would destroy the
        // old one just after the new one was built, so the old one is removed first.
        srv.reset();
    }
}

TEST_F(TlsTest, UnusableFilesStopTheStartWithAMessage) {
    const std::string other = (dir / "other-cert.pem").string(), otherKey = (dir / "other-key.pem").string();
    makeCertificate(other, otherKey);
    const std::string garbage = (dir / "garbage.pem").string();
    std::ofstream(garbage) << "not a certificate\n";
    struct Case {
        const char* what;
        // `named` is the path the message must contain. For the key that does not match it is the
        // key file, not the certificate.
        std::string cert, key, named;
    } cases[] = {
        {"missing certificate", (dir / "none.pem").string(), key, (dir / "none.pem").string()},
        {"missing key", cert, (dir / "none-key.pem").string(), (dir / "none-key.pem").string()},
        {"certificate not PEM", garbage, key, garbage},
        {"key not PEM", cert, garbage, garbage},
        {"key of another certificate", cert, otherKey, otherKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server::ServerConfig cfg;
        cfg.dbPath = (dir / "tls.db").string();
        cfg.port = 0;
        cfg.tlsCertFile = c.cert;
        cfg.tlsKeyFile = c.key;
        // Built here and not through start() of the fixture, so that the exception of a failed
        // start can be caught and its message read.
        server::Server s(cfg);
        try {
            s.start();
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // One of the two options without the other is refused while the options are parsed, before
    // there is a server.
    for (const auto& args : {std::vector<std::string>{"--db", "x.db", "--tls-cert", cert},
                             std::vector<std::string>{"--db", "x.db", "--tls-key", key}}) {
        EXPECT_THROW(server::parseOptions(args), std::invalid_argument);
    }
    auto both = server::parseOptions({"--db", "x.db", "--tls-cert", cert, "--tls-key", key});
    EXPECT_EQ(both.server.tlsCertFile, cert);
    EXPECT_EQ(both.server.tlsKeyFile, key);
}

// The program stops before it makes a database when the TLS files are unusable.
TEST_F(TlsTest, ProgramRefusesToStartOnUnusableFiles) {
    const char* bin = std::getenv("VANTORLY_SERVER_BIN");
    if (!bin) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
    const auto db = dir / "never.db";
    const auto err = dir / "stderr.txt";
    // The paths stand in single quotes for the shell. Input comes from /dev/null, so the program
    // cannot wait at a prompt, and the error output goes to a file to be read below.
    const std::string cmd = "VANTORLY_ADMIN_PASSWORD=x '" + std::string(bin) + "' --db '" + db.string() +
                            "' --port 0 --tls-cert '" + (dir / "none.pem").string() + "' --tls-key '" + key +
                            "' </dev/null >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code. WEXITSTATUS has a meaning just when the
    // process ended by itself, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("cannot read the TLS certificate file " + (dir / "none.pem").string()),
              std::string::npos)
        << text;
    // The program has ended by now, so the absence of the file shows that the TLS files were
    // checked before the database was made.
    EXPECT_FALSE(std::filesystem::exists(db));
}
