// Two vantorly-server processes on one PostgreSQL database behind HAProxy
// (Debian's haproxy, with deploy/haproxy.cfg as it is shipped): 32 clients
// log in once through the balancer and make mixed calls, each served by
// whichever process HAProxy picks. A SIGTERM to one process in the middle of
// the load fails no call (its drain); its restart keeps every session; a
// SIGKILL to the other may fail the calls in flight on it, but no call
// succeeds twice and every acknowledged write is there afterwards.
#include "LoopbackPort.h"
#include "PgCluster.h"
#include "ServerFixture.h"
#include "ServerProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantorly;
using namespace vantorly::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* Password = "balancer-pw";
constexpr const char* HaproxyBin = "/usr/sbin/haproxy";

// HAProxy in the foreground on deploy/haproxy.cfg, killed with the test.
struct Haproxy {
    pid_t pid = -1;
    ~Haproxy() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool start(const std::string& config, int front, int s1, int s2) {
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setsid();
            ::setenv("VANTORLY_BALANCER", ("127.0.0.1:" + std::to_string(front)).c_str(), 1);
            ::setenv("VANTORLY_SERVER_1", ("127.0.0.1:" + std::to_string(s1)).c_str(), 1);
            ::setenv("VANTORLY_SERVER_2", ("127.0.0.1:" + std::to_string(s2)).c_str(), 1);
            ::execl(HaproxyBin, HaproxyBin, "-db", "-q", "-f", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid > 0;
    }
};

// The processes that answered `n` health checks through the balancer (its header).
std::set<std::string> answering(int port, int n) {
    std::set<std::string> names;
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    for (int i = 0; i < n; ++i)
        if (auto r = c.Get("/vantorly/health"); r && r->status == 200)
            names.insert(r->get_header_value("X-Vantorly-Server"));
    return names;
}

bool waitForServers(int port, std::size_t count, std::chrono::seconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (answering(port, 8).size() == count) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

} // namespace

TEST(BalancerTest, TwoServersBehindHaproxyDrainAndFailOver) {
    if (!std::getenv("VANTORLY_SERVER_BIN")) GTEST_SKIP() << "VANTORLY_SERVER_BIN not set";
    if (!PgCluster::wanted() || !PgCluster::shared()) GTEST_SKIP() << "PostgreSQL is not installed";
    if (::access(HaproxyBin, X_OK) != 0) GTEST_SKIP() << "haproxy is not installed (scripts/setup.sh)";
    const char* source = std::getenv("VANTORLY_SOURCE_DIR");
    ASSERT_TRUE(source);
    const std::string config = (fs::path(source) / "deploy" / "haproxy.cfg").string();
    const std::string url = PgCluster::shared()->createDatabase();
    const std::map<std::string, std::string> env{{"VANTORLY_ADMIN_PASSWORD", Password}};
    // Each process on a port of its own that the balancer's lines name.
    auto serverArgs = [&](int port, bool demo) {
        std::vector<std::string> args{"--db", url, "--port", std::to_string(port), "--drain-seconds", "4"};
        if (demo) args.push_back("--demo");
        return args;
    };
    const int portA = FreeLoopbackPort(), portB = FreeLoopbackPort();
    auto a = ServerProgram::start(serverArgs(portA, true), env);
    ASSERT_EQ(a->waitUntilListening(), portA) << a->err;
    auto b = ServerProgram::start(serverArgs(portB, false), env);
    ASSERT_EQ(b->waitUntilListening(), portB) << b->err;
    const int front = FreeLoopbackPort();
    Haproxy haproxy;
    ASSERT_TRUE(haproxy.start(config, front, portA, portB));
    ASSERT_TRUE(waitForServers(front, 2)) << "both processes in the rotation";

    // The load: 32 clients, each logged in once through the balancer. Every
    // call must succeed, except in the phase where a process is killed.
    enum Phase { Steady, Draining, Restarted, Killing, After, Done };
    std::atomic<int> phase{Steady};
    std::atomic<int> loggedIn{0};
    std::atomic<long> calls{0};
    std::mutex m;
    std::map<int, long> failuresIn;
    std::vector<std::string> failureTexts;
    std::map<std::string, TID> acknowledged; // FaultDescr -> the ID answered
    std::vector<std::string> attempted;      // every CreateJob sent
    // The logins one after the other: logins of one name at the same time
    // count toward its brake while they run, as on one process.
    std::vector<std::unique_ptr<Remotes>> desks;
    for (int c = 0; c < 32; ++c) {
        desks.push_back(std::make_unique<Remotes>(front));
        ASSERT_TRUE(desks.back()->transport->authenticate(c % 2 ? "thandi" : "admin", digestOf(Password)));
        ++loggedIn;
    }
    std::vector<std::thread> clients;
    for (int c = 0; c < 32; ++c)
        clients.emplace_back([&, c] {
            Remotes& api = *desks[std::size_t(c)];
            for (long i = 0; phase != Done; ++i) {
                const int now = phase;
                try {
                    switch (i % 4) {
                    case 0: {
                        TOrmJob j;
                        j.FaultDescr = "client " + std::to_string(c) + " call " + std::to_string(i);
                        {
                            std::lock_guard lock(m);
                            attempted.push_back(j.FaultDescr);
                        }
                        const TID id = api.job.CreateJob(j);
                        if (id <= 0) throw std::runtime_error("CreateJob answered " + std::to_string(id));
                        std::lock_guard lock(m);
                        acknowledged[j.FaultDescr] = id;
                        break;
                    }
                    case 1: {
                        TOrmJobObjArray jobs;
                        if (!api.job.ListJobsByStatus(TJobStatusSet::all(), jobs) || jobs.empty())
                            throw std::runtime_error("no jobs listed");
                        break;
                    }
                    case 2: {
                        TOrmClientObjArray list;
                        api.client.ListClients(false, list);
                        break;
                    }
                    default: {
                        TOrmJob j;
                        if (!api.job.ReadJob(1, j)) throw std::runtime_error("job 1 not read");
                        break;
                    }
                    }
                    ++calls;
                } catch (const std::exception& e) {
                    // A call in flight when the kill came belongs to the kill.
                    const int at = now == Killing || phase == Killing ? int(Killing) : now;
                    std::lock_guard lock(m);
                    ++failuresIn[at];
                    if (at != Killing && failureTexts.size() < 20)
                        failureTexts.push_back("phase " + std::to_string(at) + ": " + e.what());
                }
            }
        });
    auto callsAfter = [&](std::chrono::milliseconds wait) {
        const long before = calls;
        std::this_thread::sleep_for(wait);
        return calls - before;
    };

    EXPECT_GT(callsAfter(3s), 100);
    EXPECT_EQ(loggedIn, 32);
    EXPECT_EQ(answering(front, 8).size(), 2u) << "both processes serve";

    // SIGTERM to one in the middle of the load: its drain lets the
    // balancer move every client to the other before it stops.
    phase = Draining;
    a->signal(SIGTERM);
    EXPECT_EQ(a->wait(15s), 0) << a->err;
    EXPECT_GT(callsAfter(1s), 20) << "the sessions carry on on the other process";

    // It comes back on its port (its sessions were the database's) and
    // the balancer takes it into the rotation again.
    phase = Restarted;
    a = ServerProgram::start(serverArgs(portA, false), env);
    ASSERT_EQ(a->waitUntilListening(), portA) << a->err;
    EXPECT_TRUE(waitForServers(front, 2));
    EXPECT_GT(callsAfter(1s), 20);

    // SIGKILL to the other: the calls in flight on it may fail.
    phase = Killing;
    b->signal(SIGKILL);
    b->wait(10s);
    std::this_thread::sleep_for(3s);
    // Once the balancer knows it is gone, every call is served again.
    phase = After;
    EXPECT_GT(callsAfter(1s), 20);
    phase = Done;
    for (auto& t : clients)
        t.join();

    for (int p : {Steady, Draining, Restarted, After})
        EXPECT_EQ(failuresIn[p], 0) << "phase " << p << ": " << (failureTexts.empty() ? "" : failureTexts.front());
    std::cout << "calls: " << calls << ", failed while a process was killed: " << failuresIn[Killing]
              << ", acknowledged creates: " << acknowledged.size() << std::endl;

    // No call succeeded twice and every acknowledged write is there.
    server::Store store(url);
    TOrmJobObjArray jobs;
    store.read([&](server::Tx& tx) {
        tx.list(server::ListFilter{}, jobs);
        return true;
    });
    std::map<std::string, std::vector<TID>> stored;
    for (const TOrmJob& j : jobs)
        stored[j.FaultDescr].push_back(j.ID);
    std::size_t missing = 0, twice = 0;
    for (const auto& [descr, id] : acknowledged) {
        auto it = stored.find(descr);
        if (it == stored.end() || it->second != std::vector<TID>{id}) ++missing;
    }
    for (const std::string& descr : attempted)
        if (auto it = stored.find(descr); it != stored.end() && it->second.size() > 1) ++twice;
    EXPECT_GT(acknowledged.size(), 50u);
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
    EXPECT_EQ(twice, 0u);
    PgCluster::shared()->dropDatabase(url);
}
