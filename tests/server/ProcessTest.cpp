// The vantorly-server program itself: start-up messages and exit codes, clean
// stop on SIGTERM with a kept-alive client connected, and no committed call
// lost when the process is killed in the middle of a stream of writes.
#include "Codec.h"
#include "Passwords.h"
#include "PgCluster.h"
#include "ServerFixture.h"

#include <sqlite3.h>

#include <arpa/inet.h>
#include <atomic>
#include <barrier>
#include <csignal>
#include <map>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <algorithm>
#include <set>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantorly;
using namespace vantorly::testing;

namespace {

template <class R> std::string toJson(const R& r) {
    wire::JsonWriter w;
    wire::write(w, r);
    return w.take();
}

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
        // These stops are not about the drain before a stop (ServiceModeTest
        // and BalancerTest are): a server stops at once on SIGTERM here.
        if (std::find(args.begin(), args.end(), "--port") != args.end()) {
            argv.push_back(const_cast<char*>("--drain-seconds"));
            argv.push_back(const_cast<char*>("0"));
        }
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

// "ok" and the number of jobs of a database the server no longer holds.
std::string integrityCheck(const TestDatabase& database, std::int64_t& jobs) {
    if (database.postgres()) {
        std::string n = database.queryText("SELECT COUNT(*) FROM \"Job\"");
        jobs = n.empty() ? -1 : std::stoll(n);
        return n.empty() ? "cannot count" : "ok";
    }
    const std::string& path = database.dbArgument;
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

// On every engine: `db` is the --db text of a fresh database.
class ProcessTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
        dir = freshTempDir("process");
        database = std::make_unique<TestDatabase>(GetParam(), dir, "server.db");
        db = database->dbArgument;
    }
    void TearDown() override {
        database.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<TestDatabase> database;
    std::string db;
};

// The start-up errors of a SQLite file.
class StartUpTest : public ProcessTest {};

} // namespace

TEST_P(ProcessTest, StartsWithDemoDataAndStopsCleanlyOnSigterm) {
    auto p = spawn({"--db", db, "--port", "0", "--demo"});
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0) << p->stdoutText;

    Remotes api(port);
    ASSERT_TRUE(api.transport->authenticate("admin", digestOf("demo-pw")));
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
    EXPECT_EQ(integrityCheck(*database, n), "ok");
    EXPECT_EQ(n, std::int64_t(jobs.size()));

    // A second start over the same file keeps the data and adds no second demo.
    auto again = spawn({"--db", db, "--port", "0", "--demo"}, "");
    port = portOf(again->readLine());
    ASSERT_GT(port, 0);
    Remotes api2(port);
    ASSERT_TRUE(api2.transport->authenticate("thandi", digestOf("demo-pw")));
    TOrmJobObjArray jobs2;
    api2.job.ListJobsByStatus(TJobStatusSet::all(), jobs2);
    EXPECT_EQ(jobs2.size(), jobs.size());
    ::kill(again->pid, SIGINT);
    EXPECT_EQ(again->wait(10000), 0);
}

TEST_P(ProcessTest, KilledDuringWritesLosesNoCommittedCall) {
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
                if (!api.transport->authenticate("admin", digestOf("demo-pw"))) return;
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
    EXPECT_EQ(integrityCheck(*database, stored), "ok");
    // Every answered create is there; at most the calls in flight (one per writer) more.
    EXPECT_GE(stored, acknowledged.load());
    EXPECT_LE(stored, acknowledged.load() + 4);
}

// 32 clients book and return lines of the same items while the server is
// killed: after a restart every item's moves still add up to its level (the
// level and its move are committed together or not at all).
TEST_P(ProcessTest, KilledWhileBookingAndReturningEveryHistoryStillAddsUp) {
    auto p = spawn({"--db", db, "--port", "0"});
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0);
    std::vector<TID> items;
    TID site = 0;
    {
        Remotes api(port);
        ASSERT_TRUE(api.transport->authenticate("admin", digestOf("demo-pw")));
        for (double level : {1000.0, 500.0, 20.0}) {
            TOrmStock st;
            st.LevelCurr = level;
            items.push_back(api.stock.CreateStock(st));
            ASSERT_GT(items.back(), 0);
        }
        TOrmSite s;
        s.Name = "Yard";
        site = api.site.CreateSite(s);
        ASSERT_GT(site, 0);
    }
    std::atomic<std::int64_t> acknowledged{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 32; ++c) {
        clients.emplace_back([&, c] {
            Remotes api(port);
            try {
                if (!api.transport->authenticate("admin", digestOf("demo-pw"))) return;
                for (int i = 0; !stop; ++i) {
                    TOrmSiteItem line;
                    line.SiteID = site;
                    line.StockID = items[std::size_t(c + i) % items.size()];
                    line.Quantity = 1 + (c + i) % 3;
                    line.ID = api.siteItem.CreateSiteItem(line);
                    if (line.ID > 0) ++acknowledged;
                    if (line.ID > 0 && i % 2 == 0 && api.siteItem.ReturnSiteItem(line)) ++acknowledged;
                }
            } catch (const std::exception&) {
                // the server is gone
            }
        });
    }
    while (acknowledged < 400)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(p->pid, SIGKILL);
    p->wait(5000);
    stop = true;
    for (auto& t : clients)
        t.join();

    auto again = spawn({"--db", db, "--port", "0"}, "");
    port = portOf(again->readLine());
    ASSERT_GT(port, 0);
    Remotes api(port);
    ASSERT_TRUE(api.transport->authenticate("admin", digestOf("demo-pw")));
    for (TID id : items) {
        TOrmStock st;
        ASSERT_TRUE(api.stock.ReadStock(id, st));
        TOrmStockMoveObjArray moves;
        ASSERT_TRUE(api.ledger.ListStockMoves(id, moves));
        double sum = 0;
        for (const TOrmStockMove& m : moves)
            sum += m.Change;
        EXPECT_GT(moves.size(), 1u) << id;
        EXPECT_EQ(sum, st.LevelCurr) << "item " << id;
        EXPECT_EQ(moves.front().LevelAfter, st.LevelCurr) << "item " << id;
    }
    ::kill(again->pid, SIGTERM);
    EXPECT_EQ(again->wait(10000), 0);
}

TEST_P(StartUpTest, StartUpErrorsAreClearAndNonZero) {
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
        {"no idle time", {"--db", db, "--session-idle", "0"}, "pw", 2, "--session-idle"},
        {"less memory than one password check",
         {"--db", db, "--password-memory-mib", "63"},
         "pw",
         2,
         "--password-memory-mib"},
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

// Beyond loopback the server warns: with --no-auth that calls are open, with
// sessions but without TLS that nothing is encrypted. On loopback it does not.
TEST_P(ProcessTest, WarnsWhenListeningBeyondThisMachine) {
    if (GetParam() != "SQLite") GTEST_SKIP() << "the engine plays no part";
    struct C {
        std::vector<std::string> args;
        std::string warning;
    };
    const std::vector<C> cases = {
        {{"--listen", "0.0.0.0", "--no-auth"}, "with --no-auth; calls are not authenticated"},
        {{"--listen", "0.0.0.0"}, "without TLS (--tls-cert, --tls-key)"},
        {{}, ""},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.warning);
        std::vector<std::string> args{"--db", db, "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto p = spawn(args);
        EXPECT_NE(p->readLine().find("listening on"), std::string::npos) << p->stderrText;
        ::kill(p->pid, SIGTERM);
        EXPECT_EQ(p->wait(10000), 0);
        if (c.warning.empty())
            EXPECT_EQ(p->stderrText.find("warning"), std::string::npos) << p->stderrText;
        else
            EXPECT_NE(p->stderrText.find(c.warning), std::string::npos) << p->stderrText;
    }
}

TEST_P(ProcessTest, PasswordFromAFile) {
    std::string file = (dir / "pw.txt").string();
    std::ofstream(file) << "from the file\n";
    auto p = spawn({"--db", db, "--port", "0", "--password-file", file}, "");
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0) << p->stderrText;
    Remotes api(port);
    EXPECT_FALSE(api.transport->authenticate("admin", digestOf("from the file\n")));
    ASSERT_TRUE(api.transport->authenticate("admin", digestOf("from the file")));
    TOrmUser u;
    EXPECT_TRUE(api.user.GetUser("admin", digestOf("from the file"), u));
    EXPECT_FALSE(api.user.GetUser("admin", digestOf("from the file\n"), u));
}

// Two server processes started at once on one database (so both try to set up
// its schema together) and 32 clients split between them answer as one
// server would: every ID distinct, the line numbers of one job distinct and
// never above the bookings made, the stock level moved by exactly the lines
// booked and not returned.
TEST_P(ProcessTest, TwoServersOnOneDatabaseAnswerAsOne) {
    // The storage is under test, not the sessions (which each process keeps
    // to itself): both run open.
    auto a = spawn({"--db", db, "--port", "0", "--no-auth"});
    auto b = spawn({"--db", db, "--port", "0", "--no-auth"});
    const int ports[2] = {portOf(a->readLine()), portOf(b->readLine())};
    ASSERT_GT(ports[0], 0) << a->stderrText;
    ASSERT_GT(ports[1], 0) << b->stderrText;

    constexpr int Clients = 32, Rounds = 6;
    constexpr double Start = 10000;
    Remotes setup(ports[0]);
    TOrmStock st;
    st.LevelCurr = Start;
    st.StockType = stGeneral;
    const TID stock = setup.stock.CreateStock(st);
    TOrmJob shared;
    const TID job = setup.job.CreateJob(shared);
    ASSERT_GT(stock, 0);
    ASSERT_GT(job, 0);

    std::vector<std::unique_ptr<Remotes>> remotes;
    for (int c = 0; c < Clients; ++c)
        remotes.push_back(std::make_unique<Remotes>(ports[c % 2]));
    std::vector<std::vector<TID>> ids(Clients);
    std::atomic<int> failures{0}, booked{0}, returned{0};
    auto book = [&](Remotes& r) {
        TOrmJobItem line;
        line.JobID = job;
        line.StockID = stock;
        line.Quantity = 1;
        if (r.jobItem.CreateJobItem(line))
            ++booked;
        else
            ++failures;
    };
    auto together = [&](auto&& work) {
        std::barrier start(Clients);
        std::vector<std::thread> threads;
        for (int c = 0; c < Clients; ++c)
            threads.emplace_back([&, c] {
                start.arrive_and_wait();
                try {
                    work(c, *remotes[std::size_t(c)]);
                } catch (const std::exception&) {
                    ++failures;
                }
            });
        for (auto& t : threads)
            t.join();
    };
    together([&](int c, Remotes& r) {
        for (int i = 0; i < Rounds; ++i) {
            TOrmJob j;
            j.FaultDescr = "client " + std::to_string(c) + " job " + std::to_string(i);
            ids[std::size_t(c)].push_back(r.job.CreateJob(j));
            book(r);
        }
    });
    TOrmJobItemObjArray lines;
    ASSERT_TRUE(setup.jobItem.ListJobItems({job}, lines));
    ASSERT_EQ(lines.size(), std::size_t(Clients * Rounds));
    // Each client returns one line (its own, by position) while booking two more.
    together([&](int c, Remotes& r) {
        book(r);
        if (r.jobItem.ReturnJobItem(lines[std::size_t(c * Rounds)]))
            ++returned;
        else
            ++failures;
        book(r);
    });
    EXPECT_EQ(failures.load(), 0);

    std::set<TID> distinct{job};
    for (const auto& v : ids)
        distinct.insert(v.begin(), v.end());
    EXPECT_EQ(distinct.size(), std::size_t(Clients * Rounds + 1)) << "every create got its own ID";
    TOrmJobItemObjArray after;
    ASSERT_TRUE(setup.jobItem.ListJobItems({job}, after));
    EXPECT_EQ(after.size(), std::size_t(booked - returned));
    std::set<std::int64_t> lineNos;
    for (const auto& l : after) {
        lineNos.insert(l.LineNo);
        EXPECT_LE(l.LineNo, booked.load());
    }
    EXPECT_EQ(lineNos.size(), after.size()) << "no line number handed out twice";
    TOrmStock level;
    ASSERT_TRUE(setup.stock.ReadStock(stock, level));
    EXPECT_DOUBLE_EQ(level.LevelCurr, Start - double(booked - returned)) << "no level move lost";
    // And both servers see it all.
    TOrmJobObjArray viaA, viaB;
    ASSERT_TRUE(remotes[0]->job.ListJobsByStatus(TJobStatusSet::all(), viaA));
    ASSERT_TRUE(remotes[1]->job.ListJobsByStatus(TJobStatusSet::all(), viaB));
    EXPECT_EQ(viaA.size(), distinct.size());
    EXPECT_EQ(viaB.size(), distinct.size());
}

VANTORLY_ON_EVERY_ENGINE(ProcessTest);
INSTANTIATE_TEST_SUITE_P(Engines, StartUpTest, ::testing::Values(std::string("SQLite")), engineName);

// PostgreSQL start-up errors: a password in the URL is refused before any
// connection (it would be readable by every user of the machine), and a
// database that cannot be reached is said plainly.
TEST(PostgresStartUpTest, PasswordInTheUrlAndUnreachableServer) {
    if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
    struct C {
        const char* what;
        std::string url;
        std::string message;
    };
    // A port bound and never listened on: connections to it are refused.
    int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&addr), &len);
    const int closedPort = ntohs(addr.sin_port);
    for (const C& c : std::vector<C>{
             {"password in the user part", "postgresql://u:secret@127.0.0.1/db", "~/.pgpass"},
             {"password as a parameter", "postgresql://u@127.0.0.1/db?password=secret", "~/.pgpass"},
             {"nothing listening", "postgresql://u@127.0.0.1:" + std::to_string(closedPort) + "/db",
              "cannot connect"},
         }) {
        SCOPED_TRACE(c.what);
        auto p = spawn({"--db", c.url, "--port", "0"});
        EXPECT_EQ(p->wait(20000), 1);
        EXPECT_NE(p->stderrText.find(c.message), std::string::npos) << p->stderrText;
        EXPECT_EQ(p->stderrText.find("secret"), std::string::npos) << "the password is never repeated";
    }
    ::close(closed);
}

// --copy-from moves a SQLite database to PostgreSQL: the same records under
// the same IDs (gaps included), the document bytes, the password hashes (the
// same logins work), row counts reported; new IDs come after the copied ones.
TEST(CopyFromTest, SqliteDatabaseMovesToPostgresWithItsIds) {
    if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
    if (!PgCluster::wanted()) GTEST_SKIP() << "PostgreSQL is not installed";
    auto dir = freshTempDir("copy");
    TestDatabase source("SQLite", dir, "workshop.db");
    TestDatabase target("PostgreSQL", dir);
    server::initPasswords();
    TID highestJob = 0;
    std::string content;
    std::map<std::string, std::string> before;
    auto snapshot = [](Remotes& api) {
        std::map<std::string, std::string> m;
        TOrmJobObjArray jobs;
        api.job.ListJobsByStatus(TJobStatusSet::all(), jobs);
        m["jobs"] = toJson(jobs);
        TOrmStockObjArray stock;
        api.stock.ListStock(TStockStatusSet::all(), stAll, stock);
        m["stock"] = toJson(stock);
        TOrmUserObjArray users;
        api.user.ListUsers(false, users);
        m["users"] = toJson(users);
        TIDDynArray jobIds;
        for (const auto& j : jobs)
            jobIds.push_back(j.ID);
        TOrmJobItemObjArray items;
        api.jobItem.ListJobItems(jobIds, items);
        m["items"] = toJson(items);
        TOrmJobDocObjArray docs;
        api.jobDoc.ListDocs(jobIds, docs);
        m["docs"] = toJson(docs);
        TOrmSiteObjArray sites;
        api.site.ListSites(false, sites);
        m["sites"] = toJson(sites);
        TOrmUserLogsObjArray logs;
        api.userLogs.ListUserLogs(0, logs);
        m["logs"] = toJson(logs);
        return m;
    };
    {
        auto p = spawn({"--db", source.dbArgument, "--port", "0", "--demo"});
        int port = portOf(p->readLine());
        ASSERT_GT(port, 0) << p->stderrText;
        Remotes api(port);
        ASSERT_TRUE(api.transport->authenticate("admin", digestOf("demo-pw")));
        TOrmJobObjArray jobs;
        api.job.ListJobsByStatus(TJobStatusSet::all(), jobs);
        ASSERT_GT(jobs.size(), 3u);
        // A gap in the IDs, and the highest ID gone: neither may be reused.
        EXPECT_TRUE(api.job.DeleteJob(jobs[1].ID));
        highestJob = jobs.back().ID;
        EXPECT_TRUE(api.job.DeleteJob(highestJob));
        TOrmJobDoc d;
        d.JobID = jobs[0].ID;
        content = std::string("\0\x01\xff binary \0", 12) + std::string(300000, 'z');
        d.FileSize = std::int64_t(content.size());
        EXPECT_TRUE(api.jobDoc.SaveDoc(d, RawBlob{content}));
        before = snapshot(api);
        ::kill(p->pid, SIGTERM);
        EXPECT_EQ(p->wait(10000), 0);
    }
    auto copy = spawn({"--copy-from", source.dbArgument, "--db", target.dbArgument}, "");
    EXPECT_EQ(copy->wait(60000), 0) << copy->stderrText;
    EXPECT_NE(copy->stdoutText.find("Job: "), std::string::npos) << copy->stdoutText;
    EXPECT_NE(copy->stdoutText.find("JobDocContent: "), std::string::npos) << copy->stdoutText;
    EXPECT_NE(copy->stdoutText.find("UserPassword: 5 -> 5"), std::string::npos) << copy->stdoutText;

    auto p = spawn({"--db", target.dbArgument, "--port", "0"}, "");
    int port = portOf(p->readLine());
    ASSERT_GT(port, 0) << p->stderrText;
    Remotes api(port);
    ASSERT_TRUE(api.transport->authenticate("thandi", digestOf("demo-pw"))) << "the password hash came along";
    auto after = snapshot(api);
    for (const auto& [what, text] : before)
        EXPECT_EQ(after[what], text) << what;
    TOrmUser u;
    EXPECT_TRUE(api.user.GetUser("thandi", digestOf("demo-pw"), u)) << "the password hash came along";
    TOrmJobDocObjArray docs;
    TOrmJobObjArray jobs;
    api.job.ListJobsByStatus(TJobStatusSet::all(), jobs);
    api.jobDoc.ListDocs({jobs[0].ID}, docs);
    ASSERT_FALSE(docs.empty());
    RawBlob back;
    ASSERT_TRUE(api.jobDoc.GetDoc(docs.back().ID, back));
    EXPECT_EQ(back.bytes, content);
    TOrmJob j;
    EXPECT_GT(api.job.CreateJob(j), highestJob) << "new IDs follow the copied ones, deleted ones included";

    // A second copy into the same (now filled) database is refused and changes nothing.
    auto again = spawn({"--copy-from", source.dbArgument, "--db", target.dbArgument}, "");
    EXPECT_EQ(again->wait(60000), 1);
    EXPECT_NE(again->stderrText.find("already holds data"), std::string::npos) << again->stderrText;
    ::kill(p->pid, SIGTERM);
    p->wait(10000);
    std::filesystem::remove_all(dir);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SanitizerBuild = true;
#else
constexpr bool SanitizerBuild = false;
#endif
#else
constexpr bool SanitizerBuild = false;
#endif

// The peak resident memory of a process so far (VmHWM), in MiB; -1 when unreadable.
long peakMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

// Logins over one connection from a given loopback source address, kept
// alive between them (opened again when the server closed it).
class LoginConnection {
public:
    LoginConnection(std::string source, int port) : source_(std::move(source)), port_(port) {}
    ~LoginConnection() { drop(); }
    LoginConnection(const LoginConnection&) = delete;
    LoginConnection& operator=(const LoginConnection&) = delete;

    // The status (0 when no answer came) and the body of one login.
    std::pair<int, std::string> login(const std::string& name, const std::string& digest,
                                      bool keepAlive = true) {
        if (fd_ < 0 && !open()) return {0, ""};
        const std::string body = "{\"UserName\":\"" + name + "\",\"UserPass\":\"" + digest + "\"}";
        const std::string request =
            "POST /vantorly/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: " +
            std::string(keepAlive ? "keep-alive" : "close") +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        std::string answer;
        std::size_t headEnd = std::string::npos, length = 0;
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buf[4096];
            for (;;) {
                if (headEnd == std::string::npos &&
                    (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                    const auto at = answer.find("Content-Length: ");
                    length = at < headEnd ? std::size_t(std::atol(answer.c_str() + at + 16)) : 0;
                }
                if (headEnd != std::string::npos && answer.size() >= headEnd + 4 + length) break;
                const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                if (n <= 0) break;
                answer.append(buf, std::size_t(n));
            }
        }
        const bool whole = headEnd != std::string::npos && answer.size() >= headEnd + 4 + length;
        if (!keepAlive || !whole || answer.find("Connection: close") < headEnd) drop();
        if (!whole || answer.rfind("HTTP/1.1 ", 0) != 0) return {0, answer};
        return {std::atoi(answer.c_str() + 9), answer.substr(headEnd + 4, length)};
    }

private:
    bool open() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        timeval tv{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source_.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port_));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
            ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            return true;
        drop();
        return false;
    }
    void drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    std::string source_;
    int port_;
    int fd_ = -1;
};

// One login over a connection of its own, closed after the answer.
std::pair<int, std::string> loginFrom(const std::string& source, int port, const std::string& name,
                                      const std::string& digest) {
    return LoginConnection(source, port).login(name, digest, false);
}

} // namespace

// Each password check holds 64 MiB while it runs. 200 wrong logins at once
// from four addresses (each a name of its own, so the brake on names does not
// stop them) must not take the server beyond the memory set for the checks
// (the default 512 MiB) plus 100 MiB, and the owner's right login from a fifth
// address must get through in the middle of them within 2 s. A check that
// finds the queue full is answered 503 at once.
TEST(PasswordChecksTest, ManyWrongLoginsAtOnceStayWithinTheMemoryBound) {
    if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
    const auto dir = freshTempDir("password-checks");
    auto p = spawn({"--db", (dir / "server.db").string(), "--port", "0"});
    const int port = portOf(p->readLine());
    ASSERT_GT(port, 0) << p->stderrText;
    ASSERT_EQ(loginFrom("127.0.0.9", port, "admin", digestOf("demo-pw")).first, 200);

    constexpr int Addresses = 4, PerAddress = 50;
    std::atomic<bool> stop{false};
    // Every failure is a line on the server's stderr: read it all the time,
    // or the full pipe would hold up the server's threads.
    std::string log;
    std::thread logReader([&] {
        char buf[65536];
        while (!stop) {
            pollfd pfd{p->err, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const ssize_t n = ::read(p->err, buf, sizeof buf);
            if (n > 0) log.append(buf, std::size_t(n));
        }
    });
    std::atomic<int> refused{0}, busy{0}, other{0};
    std::mutex bodyMutex;
    std::string busyBody, otherAnswer;
    std::vector<std::thread> guessers;
    for (int a = 0; a < Addresses; ++a) {
        for (int i = 0; i < PerAddress; ++i) {
            guessers.emplace_back([&, a, i] {
                LoginConnection connection("127.0.0." + std::to_string(2 + a), port);
                for (int n = 0; !stop; ++n) {
                    const std::string name =
                        "guess-" + std::to_string(a) + "-" + std::to_string(i) + "-" + std::to_string(n);
                    auto [status, body] = connection.login(name, digestOf("wrong"));
                    if (status == 401) {
                        ++refused;
                    } else if (status == 503) {
                        ++busy;
                        {
                            std::lock_guard lock(bodyMutex);
                            busyBody = body;
                        }
                        // "Try again shortly", as a client would: the flood is of logins
                        // at once, not of requests.
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    } else {
                        ++other;
                        std::lock_guard lock(bodyMutex);
                        otherAnswer = std::to_string(status) + " " + body;
                    }
                }
            });
        }
    }
    // The owner logs in three times while the guesses go on.
    std::vector<double> ownerSeconds;
    for (int k = 0; k < 3; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const auto t0 = std::chrono::steady_clock::now();
        const int status = loginFrom("127.0.0.9", port, "admin", digestOf("demo-pw")).first;
        ownerSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        EXPECT_EQ(status, 200) << "owner's login " << k + 1;
    }
    const long peak = peakMiB(p->pid);
    stop = true;
    for (auto& t : guessers)
        t.join();
    logReader.join();
    const long peakAfter = peakMiB(p->pid);

    std::cout << "[ figures  ] peak " << peakAfter << " MiB; " << refused << " wrong logins checked, " << busy
              << " answered 503; the owner's logins took";
    for (double s : ownerSeconds)
        std::cout << " " << s << " s";
    std::cout << std::endl;
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(other.load(), 0) << otherAnswer;
    EXPECT_GT(peak, 0);
    // A sanitizer's build keeps freed memory aside and runs everything
    // slower: there the figures are shown, not judged.
    if (!SanitizerBuild) {
        for (double s : ownerSeconds)
            EXPECT_LT(s, 2.0) << "the owner's login waited behind the guesses";
        EXPECT_LT(peakAfter, 512 + 100) << "MiB at the peak";
    }
    EXPECT_GT(busy.load(), 0) << "200 at once are more than the checks at once and the queue";
    EXPECT_NE(busyBody.find("\"errorCode\":503"), std::string::npos) << busyBody;
    ::kill(p->pid, SIGTERM);
    EXPECT_EQ(p->wait(20000), 0) << p->stderrText;
    std::filesystem::remove_all(dir);
}
