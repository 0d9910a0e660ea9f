// The vantorly-server program itself: start-up messages and exit codes, clean
// stop on SIGTERM with a kept-alive client connected, and no committed call
// lost when the process is killed in the middle of a stream of writes.
#include "ServerFixture.h"

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

struct Process {
    pid_t pid = -1;
    int out = -1; // stdout
    int err = -1; // stderr
    std::string stdoutText, stderrText;

    ~Process() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
    }
    // Reads stdout until a whole line arrives (or the time runs out).
    std::string readLine(int timeoutMs = 20000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (stdoutText.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            stdoutText.append(buf, std::size_t(n));
        }
        auto nl = stdoutText.find('\n');
        return nl == std::string::npos ? std::string() : stdoutText.substr(0, nl);
    }
    // Waits for the exit; returns the exit code (or 128+signal), -1 on time-out.
    int wait(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                char buf[4096];
                ssize_t n;
                while ((n = ::read(err, buf, sizeof buf)) > 0)
                    stderrText.append(buf, std::size_t(n));
                while ((n = ::read(out, buf, sizeof buf)) > 0)
                    stdoutText.append(buf, std::size_t(n));
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
};

std::unique_ptr<Process> spawn(const std::vector<std::string>& args,
                               const std::string& password = "demo-pw") {
    const char* bin = std::getenv("VANTORLY_SERVER_BIN");
    if (!bin) return nullptr;
    int o[2], e[2];
    if (::pipe(o) != 0 || ::pipe(e) != 0) return nullptr;
    auto p = std::make_unique<Process>();
    p->pid = ::fork();
    if (p->pid == 0) {
        ::dup2(o[1], 1);
        ::dup2(e[1], 2);
        ::close(o[0]);
        ::close(e[0]);
        ::setsid(); // no controlling terminal: a generated password has nowhere to go
        if (password.empty())
            ::unsetenv("VANTORLY_ADMIN_PASSWORD");
        else
            ::setenv("VANTORLY_ADMIN_PASSWORD", password.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(bin)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(bin, argv.data());
        ::_exit(127);
    }
    ::close(o[1]);
    ::close(e[1]);
    p->out = o[0];
    p->err = e[0];
    ::fcntl(p->err, F_SETFL, O_NONBLOCK);
    return p;
}

int portOf(const std::string& line) {
    const std::string prefix = "vantorly-server listening on 127.0.0.1:";
    return line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
}

std::string integrityCheck(const std::string& path, std::int64_t& jobs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return "cannot open";
    std::string result;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Job", -1, &st, nullptr);
    jobs = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
        dir = freshTempDir("process");
        db = (dir / "server.db").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string db;
};

} // namespace

TEST_F(ProcessTest, StartsWithDemoDataAndStopsCleanlyOnSigterm) {
    auto p = spawn({"--db", db, "--port", "0", "--demo"});
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0) << p->stdoutText;

    Remotes api(port);
    TOrmUser u;
    EXPECT_TRUE(api.user.GetUser("ADMIN", digestOf("demo-pw"), u));
    EXPECT_EQ(u.Role, "Administrator");
    TOrmUserObjArray users;
    api.user.ListUsers(false, users);
    std::set<std::string> roles;
    int inactive = 0;
    for (const auto& x : users) {
        roles.insert(x.Role);
        inactive += !x.IsActive;
    }
    EXPECT_EQ(roles, (std::set<std::string>{"Administrator", "Reader", "User"}));
    EXPECT_EQ(inactive, 1);
    TOrmJobObjArray jobs;
    api.job.ListJobsByStatus(TJobStatusSet::all(), jobs);
    std::set<int> states;
    for (const auto& j : jobs)
        states.insert(j.JobStatus);
    EXPECT_EQ(states.size(), 4u) << "jobs in all four states";

    // The client keeps its connection open and idle; the stop must not wait
    // for its 30 s keep-alive to run out.
    auto t0 = std::chrono::steady_clock::now();
    ::kill(p->pid, SIGTERM);
    EXPECT_EQ(p->wait(10000), 0) << p->stderrText;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    std::int64_t n = 0;
    EXPECT_EQ(integrityCheck(db, n), "ok");
    EXPECT_EQ(n, std::int64_t(jobs.size()));

    // A second start over the same file keeps the data and adds no second demo.
    auto again = spawn({"--db", db, "--port", "0", "--demo"}, "");
    port = portOf(again->readLine());
    ASSERT_GT(port, 0);
    Remotes api2(port);
    TOrmJobObjArray jobs2;
    api2.job.ListJobsByStatus(TJobStatusSet::all(), jobs2);
    EXPECT_EQ(jobs2.size(), jobs.size());
    ::kill(again->pid, SIGINT);
    EXPECT_EQ(again->wait(10000), 0);
}

TEST_F(ProcessTest, KilledDuringWritesLosesNoCommittedCall) {
    auto p = spawn({"--db", db, "--port", "0"});
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0);
    std::atomic<std::int64_t> acknowledged{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&] {
            Remotes api(port);
            try {
                while (!stop) {
                    TOrmJob j;
                    j.FaultDescr = std::string(300, 'f');
                    if (api.job.CreateJob(j) > 0) ++acknowledged;
                }
            } catch (const std::exception&) {
                // the server is gone
            }
        });
    }
    while (acknowledged < 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(p->pid, SIGKILL);
    p->wait(5000);
    stop = true;
    for (auto& t : writers)
        t.join();

    std::int64_t stored = 0;
    EXPECT_EQ(integrityCheck(db, stored), "ok");
    // Every answered create is there; at most the calls in flight (one per writer) more.
    EXPECT_GE(stored, acknowledged.load());
    EXPECT_LE(stored, acknowledged.load() + 4);
}

TEST_F(ProcessTest, StartUpErrorsAreClearAndNonZero) {
    auto first = spawn({"--db", db, "--port", "0"});
    int port = portOf(first->readLine());
    ASSERT_GT(port, 0);

    std::string garbage = (dir / "garbage.db").string();
    std::ofstream(garbage) << std::string(8192, 'x');
    struct C {
        const char* what;
        std::vector<std::string> args;
        std::string password;
        int code;
        std::string message;
    };
    const std::vector<C> cases = {
        {"busy port",
         {"--db", (dir / "other.db").string(), "--port", std::to_string(port)},
         "pw",
         1,
         "cannot listen"},
        {"not a database", {"--db", garbage, "--port", "0"}, "pw", 1, "database"},
        {"missing folder",
         {"--db", (dir / "no" / "such" / "x.db").string(), "--port", "0"},
         "pw",
         1,
         "database"},
        {"unknown option", {"--db", db, "--verbose"}, "pw", 2, "unknown option"},
        {"bad port", {"--db", db, "--port", "70000"}, "pw", 2, "--port"},
        {"no database", {"--port", "0"}, "pw", 2, "--db"},
        {"no password and no terminal",
         {"--db", (dir / "fresh.db").string(), "--port", "0"},
         "",
         1,
         "VANTORLY_ADMIN_PASSWORD"},
        {"unreadable password file",
         {"--db", (dir / "fresh2.db").string(), "--port", "0", "--password-file",
          (dir / "none.txt").string()},
         "",
         1,
         "password file"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = spawn(c.args, c.password);
        EXPECT_EQ(p->wait(20000), c.code);
        EXPECT_NE(p->stderrText.find(c.message), std::string::npos) << p->stderrText;
        EXPECT_EQ(p->stdoutText.find("listening"), std::string::npos);
    }
    // A start that failed for want of a password once left an empty database
    // behind, which the next start then took for an existing one.
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh.db"));
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh2.db"));
}

TEST_F(ProcessTest, PasswordFromAFile) {
    std::string file = (dir / "pw.txt").string();
    std::ofstream(file) << "from the file\n";
    auto p = spawn({"--db", db, "--port", "0", "--password-file", file}, "");
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0) << p->stderrText;
    Remotes api(port);
    TOrmUser u;
    EXPECT_TRUE(api.user.GetUser("admin", digestOf("from the file"), u));
    EXPECT_FALSE(api.user.GetUser("admin", digestOf("from the file\n"), u));
}
