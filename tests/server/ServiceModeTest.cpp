// vantorly-server as a system service runs it: readiness told to the service
// manager once the port is bound and the stop told when it begins, SIGHUP
// survived, the drain on SIGTERM (the health check says 503 while calls are
// still served), the first password set beforehand with --set-password (a
// start with no password and no terminal fails saying how), settings from
// --config.
#include "ServerFixture.h"
#include "ServerProgram.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace vantorly;
using namespace vantorly::testing;
namespace fs = std::filesystem;

namespace {

// The service manager's end of the notification socket.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NotifySocket() {
        ::close(fd_);
        fs::remove(path_);
    }
    bool bound() const { return bound_; }
    // The next message, or "" when none comes in time.
    std::string next(int timeoutMs = 10000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return {};
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    }

private:
    fs::path path_;
    int fd_ = -1;
    bool bound_ = false;
};

class ServiceModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
        dir = freshTempDir("service");
        db = (dir / "vantorly.db").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    bool logsIn(int port, const std::string& password, const std::string& user = "admin") {
        Remotes api(port);
        return api.transport->authenticate(user, digestOf(password));
    }
    fs::path dir;
    std::string db;
};

} // namespace

TEST_F(ServiceModeTest, ReadyOnceListeningCarriesOnAfterSighupTellsTheStop) {
    NotifySocket manager(dir / "notify");
    ASSERT_TRUE(manager.bound());
    auto p = ServerProgram::start(
        {"--db", db, "--port", "0", "--demo"},
        {{"VANTORLY_ADMIN_PASSWORD", "pw-1"}, {"NOTIFY_SOCKET", (dir / "notify").string()}});
    const std::string ready = manager.next();
    // Readiness comes after the bind: the port it names answers at once.
    const int port = p->waitUntilListening();
    ASSERT_GT(port, 0) << p->err;
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    EXPECT_NE(ready.find("STATUS=listening on 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << ready;
    EXPECT_TRUE(logsIn(port, "pw-1"));

    p->signal(SIGHUP);
    EXPECT_TRUE(p->waitForError("SIGHUP")) << p->err;
    EXPECT_TRUE(p->running()) << "SIGHUP ended the server";
    EXPECT_TRUE(logsIn(port, "pw-1")) << "the server stopped serving after SIGHUP";

    p->signal(SIGTERM);
    EXPECT_EQ(manager.next(), "STOPPING=1");
    EXPECT_EQ(p->wait(), 0) << p->err;
}

TEST_F(ServiceModeTest, TheFirstPasswordIsSetBeforeTheFirstStart) {
    // The service's first start: no password anywhere, no terminal. It fails
    // at once, says how to set one, and leaves no database behind.
    const ProgramResult first =
        runServerProgram({"--db", db, "--port", "0"}, {}, {{"VANTORLY_ADMIN_PASSWORD", ""}});
    EXPECT_EQ(first.code, 1);
    EXPECT_NE(first.err.find("vantorly-server --set-password admin"), std::string::npos) << first.err;
    EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << "one line in the journal:\n"
                                                                       << first.err;
    EXPECT_FALSE(fs::exists(db));

    // On a new database only the first administrator can be set; nothing is made otherwise.
    const ProgramResult other = runServerProgram({"--db", db, "--set-password", "thandi"}, "pw\n");
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("--set-password admin"), std::string::npos) << other.err;
    EXPECT_FALSE(fs::exists(db));
    const ProgramResult empty = runServerProgram({"--db", db, "--set-password", "admin"}, "");
    EXPECT_EQ(empty.code, 1);
    EXPECT_FALSE(fs::exists(db));

    const ProgramResult set = runServerProgram({"--db", db, "--set-password", "admin"}, "First-Pass-1\r\n");
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.out.find("First-Pass-1"), std::string::npos) << "the password is never printed";
    EXPECT_EQ(set.err.find("First-Pass-1"), std::string::npos);

    auto p = ServerProgram::start({"--db", db, "--port", "0", "--drain-seconds", "0"},
                                  {{"VANTORLY_ADMIN_PASSWORD", ""}});
    const int port = p->waitUntilListening();
    ASSERT_GT(port, 0) << p->err;
    EXPECT_TRUE(logsIn(port, "First-Pass-1"));
    EXPECT_FALSE(logsIn(port, "First-Pass-1\r"));

    // Later the same way: a new password for an existing user, while the server runs.
    const ProgramResult again = runServerProgram({"--db", db, "--set-password", "ADMIN"}, "Second-Pass-2\n");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(logsIn(port, "Second-Pass-2"));
    EXPECT_FALSE(logsIn(port, "First-Pass-1"));
    const ProgramResult unknown = runServerProgram({"--db", db, "--set-password", "nobody"}, "x\n");
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("no active user \"nobody\""), std::string::npos) << unknown.err;
    p->signal(SIGTERM);
    EXPECT_EQ(p->wait(), 0);
}

TEST_F(ServiceModeTest, SettingsComeFromTheConfigFileAndTheCommandLineWins) {
    const fs::path conf = dir / "server.conf";
    std::ofstream(conf) << "db = " << db << "\nport = 1\nlisten = 127.0.0.1\nsession-idle = 60\ndrain-seconds = 0\n";
    auto p = ServerProgram::start({"--config", conf.string(), "--port", "0", "--demo"},
                                  {{"VANTORLY_ADMIN_PASSWORD", "pw-2"}});
    const int port = p->waitUntilListening();
    ASSERT_GT(port, 1) << p->err;
    EXPECT_TRUE(fs::exists(db)) << "the database the file names";
    EXPECT_TRUE(logsIn(port, "pw-2"));
    p->signal(SIGTERM);
    EXPECT_EQ(p->wait(), 0);

    std::ofstream(conf) << "db = " << db << "\n\nverbose = true\n";
    const ProgramResult bad = runServerProgram({"--config", conf.string(), "--port", "0"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find(conf.string() + ":3: unknown key \"verbose\""), std::string::npos) << bad.err;
    // One line in the journal, not the whole option list.
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
}

namespace {
// GET /vantorly/health: the status, -1 when nothing answered.
int healthOf(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    auto r = c.Get("/vantorly/health");
    return r ? r->status : -1;
}
} // namespace

// SIGTERM: the health check answers 503 at once, while every call, on a
// connection kept from before or a new one, is still served until the drain
// time is over; then the process stops. A second SIGTERM, or SIGINT, stops
// at once.
TEST_F(ServiceModeTest, SigtermDrainsBeforeTheStop) {
    NotifySocket manager(dir / "notify");
    ASSERT_TRUE(manager.bound());
    auto p = ServerProgram::start(
        {"--db", db, "--port", "0", "--demo", "--drain-seconds", "3"},
        {{"VANTORLY_ADMIN_PASSWORD", "pw-3"}, {"NOTIFY_SOCKET", (dir / "notify").string()}});
    const int port = p->waitUntilListening();
    ASSERT_GT(port, 0) << p->err;
    EXPECT_NE(manager.next().find("READY=1"), std::string::npos);
    EXPECT_EQ(healthOf(port), 200);
    Remotes kept(port);
    ASSERT_TRUE(kept.transport->authenticate("admin", digestOf("pw-3")));
    TOrmJobObjArray jobs;
    kept.job.ListJobsByStatus(TJobStatusSet::all(), jobs);
    ASSERT_FALSE(jobs.empty());

    const auto sent = std::chrono::steady_clock::now();
    p->signal(SIGTERM);
    EXPECT_EQ(manager.next(), "STOPPING=1");
    EXPECT_TRUE(p->waitForError("draining")) << p->err;
    EXPECT_EQ(healthOf(port), 503);
    // Served through the drain: the kept connection and a new one.
    int served = 0;
    while (std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(2200)) {
        TOrmJobObjArray again;
        kept.job.ListJobsByStatus(TJobStatusSet::all(), again);
        EXPECT_EQ(again.size(), jobs.size());
        ++served;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(served, 10);
    Remotes fresh(port);
    EXPECT_TRUE(fresh.transport->authenticate("thandi", digestOf("pw-3")));
    EXPECT_TRUE(p->running()) << "stopped before the drain time";
    EXPECT_EQ(p->wait(std::chrono::seconds(10)), 0) << p->err;
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(took, std::chrono::milliseconds(2900));
    EXPECT_LT(took, std::chrono::seconds(8));

    // A second SIGTERM ends the drain; SIGINT has none.
    for (const bool twice : {true, false}) {
        SCOPED_TRACE(twice ? "SIGTERM twice" : "SIGINT");
        auto q = ServerProgram::start({"--db", db, "--port", "0", "--drain-seconds", "30"},
                                      {{"VANTORLY_ADMIN_PASSWORD", "pw-3"}});
        ASSERT_GT(q->waitUntilListening(), 0) << q->err;
        const auto t0 = std::chrono::steady_clock::now();
        if (twice) {
            q->signal(SIGTERM);
            ASSERT_TRUE(q->waitForError("draining")) << q->err;
            q->signal(SIGTERM);
        } else {
            q->signal(SIGINT);
        }
        EXPECT_EQ(q->wait(std::chrono::seconds(10)), 0) << q->err;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    }
}
