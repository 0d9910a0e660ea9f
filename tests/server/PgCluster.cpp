/*
 * Provides a throwaway PostgreSQL cluster for the tests, made with initdb and pg_ctl in a
 * temporary folder, and creates and drops databases on it through libpq. A process gets its
 * cluster from shared(), which attaches to the one named in a state file or else starts its own.
 * fixture() is the command-line side that starts or stops a cluster and writes that file. The URLs
 * carry no password: start() and attach() point PGPASSFILE at it, so one of them must succeed
 * before a connection is made. owned_ decides whether the destructor stops the server.
 */
#include "PgCluster.h"

#include "LoopbackPort.h"

#include <libpq-fe.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

namespace vantorly::testing {

namespace {

constexpr const char* User = "vantorly";

// Runs a program (as `user` when not empty), its output into `log`; returns the exit code.
int run(const std::vector<std::string>& args, const std::string& user, const std::string& log) {
    std::vector<std::string> full;
    if (!user.empty()) full = {"/usr/sbin/runuser", "-u", user, "--"};
    full.insert(full.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    if (pid == 0) {
        FILE* f = std::fopen(log.c_str(), "a");
        if (f) {
            ::dup2(::fileno(f), 1);
            ::dup2(::fileno(f), 2);
        }
        std::vector<char*> argv;
        for (auto& a : full)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code passes through, with 127 also standing for a program that could not be
    // executed; a death by signal becomes 128 plus its number, so signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string binDir() {
    if (const char* b = std::getenv("VANTORLY_PG_BIN"); b && *b) return b;
    return "/usr/lib/postgresql/15/bin";
}

// Who runs the cluster's programs: initdb refuses root.
std::string clusterUser() {
    if (::geteuid() != 0) return "";
    return ::getpwnam("postgres") ? "postgres" : "nobody";
}

std::unique_ptr<PgCluster>& slot() {
    static std::unique_ptr<PgCluster> cluster;
    return cluster;
}

} // namespace

bool PgCluster::wanted() {
    if (const char* e = std::getenv("VANTORLY_TEST_POSTGRES"); e && std::string(e) == "0") return false;
    return std::filesystem::exists(binDir() + "/initdb");
}

PgCluster* PgCluster::shared() {
    static std::once_flag once;
    // Runs once per process, also when it ends without a cluster: slot() then stays empty and
    // later calls get a null pointer without another attempt.
    std::call_once(once, [] {
        if (!wanted()) return;
        std::unique_ptr<PgCluster> c(new PgCluster);
        if (const char* file = std::getenv("VANTORLY_TEST_PG_SHARED"); file && *file) {
            if (c->attach(file)) {
                slot() = std::move(c);
                return;
            }
            std::fprintf(stderr, "No shared PostgreSQL test cluster in %s: starting one of our own\n", file);
        }
        std::string why;
        if (c->start(why, 300))
            slot() = std::move(c);
        else
            std::fprintf(stderr, "PostgreSQL test cluster did not start: %s\n", why.c_str());
    });
    return slot().get();
}

bool PgCluster::start(std::string& why, int maxConnections) {
    bin_ = binDir();
    // mkdtemp replaces the X's in place, so the template is a writable array. The folder it makes
    // is open to its owner only, which is why it is handed below to the user the server runs as.
    char tmpl[] = "/tmp/vantorly-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        why = "no temporary folder";
        return false;
    }
    dir_ = tmpl;
    const std::string runAs = clusterUser();
    if (!runAs.empty()) {
        passwd* pw = ::getpwnam(runAs.c_str());
        if (!pw) {
            why = "no unprivileged user to run PostgreSQL as";
            return false;
        }
        if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why = "cannot hand the folder to " + runAs;
            return false;
        }
    }
    std::random_device rd;
    std::string password;
    // The 33 characters include no colon or backslash, which would need escaping in the pgpass
    // line written further down.
    for (int i = 0; i < 24; ++i)
        password += "abcdefghijkmnopqrstuvwxyz23456789"[rd() % 33];
    const std::string pwFile = dir_ + "/pw", log = dir_ + "/log";
    { std::ofstream(pwFile) << password << "\n"; }
    ::chmod(pwFile.c_str(), 0644);
    if (run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", User, "--pwfile=" + pwFile, "-A", "scram-sha-256",
             "-E", "UTF8", "--locale=C", "--no-sync"},
            runAs, "/dev/null") != 0) {
        why = "initdb failed";
        return false;
    }
    std::filesystem::remove(pwFile);
    port_ = FreeLoopbackPort();
    // Durability is switched off because the data is thrown away with the folder. -k puts the Unix
    // socket in that folder too, so the server needs no write access to the system's socket
    // directory.
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ +
                                " -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                                " -c max_connections=" +
                                std::to_string(maxConnections) + " -c shared_buffers=64MB";
    if (run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", log, "-w", "-t", "60", "-o", options, "start"},
            runAs, "/dev/null") != 0) {
        why = "pg_ctl start failed (see " + log + ")";
        return false;
    }
    running_ = true;
    // The password for libpq, in a file only we can read; child processes inherit the setting.
    const std::string passFile = dir_ + "/pgpass";
    { std::ofstream(passFile) << "127.0.0.1:" << port_ << ":*:" << User << ":" << password << "\n"; }
    ::chmod(passFile.c_str(), 0600);
    ::setenv("PGPASSFILE", passFile.c_str(), 1);
    return true;
}

PgCluster::~PgCluster() {
    if (owned_) stop();
}

void PgCluster::stop() {
    if (running_)
        run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}, clusterUser(),
            "/dev/null");
    running_ = false;
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// The state file: the cluster's folder and its port, a line each.
bool PgCluster::attach(const std::string& stateFile) {
    std::ifstream in(stateFile);
    std::string dir;
    int port = 0;
    if (!std::getline(in, dir) || !(in >> port) || port <= 0) return false;
    const std::string passFile = dir + "/pgpass";
    // A running server keeps postmaster.pid in its data folder, so this rejects a cluster that was
    // shut down normally without having to connect.
    if (!std::filesystem::exists(passFile) || !std::filesystem::exists(dir + "/data/postmaster.pid"))
        return false;
    bin_ = binDir();
    dir_ = dir;
    port_ = port;
    // Set although this process did not start the server, so that an explicit stop() still shuts
    // it down; owned_ keeps the destructor from doing so.
    running_ = true;
    owned_ = false;
    ::setenv("PGPASSFILE", passFile.c_str(), 1);
    return true;
}

int PgCluster::fixture(const std::string& command, const std::string& stateFile) {
    // What an earlier run left (stopped by a signal before its "stop").
    {
        // This block runs before the command is looked at, so for "stop" it is all the work there
        // is. A missing state file makes attach() fail, and then nothing is stopped.
        PgCluster old;
        if (old.attach(stateFile)) old.stop();
        std::filesystem::remove(stateFile);
    }
    if (command == "stop") return 0;
    if (command != "start") {
        std::fprintf(stderr, "pg_test_cluster start|stop FILE\n");
        return 2;
    }
    if (!wanted()) {
        std::printf("PostgreSQL is not installed or not wanted: the tests run on SQLite only\n");
        return 0;
    }
    PgCluster c;
    std::string why;
    // Every test case at once may hold a server's pool of connections.
    if (!c.start(why, 1000)) {
        std::fprintf(stderr, "PostgreSQL test cluster did not start: %s\n", why.c_str());
        return 1;
    }
    {
        // Written under another name and renamed once closed, so a process reading the state file
        // finds either no file or both lines.
        std::ofstream out(stateFile + ".new");
        out << c.dir_ << "\n" << c.port_ << "\n";
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", stateFile.c_str());
            return 1;
        }
    }
    std::filesystem::rename(stateFile + ".new", stateFile);
    c.owned_ = false; // it outlives this program, until "stop"
    std::printf("PostgreSQL test cluster on 127.0.0.1:%d in %s\n", c.port_, c.dir_.c_str());
    return 0;
}

std::string PgCluster::adminUrl() const {
    return "postgresql://" + std::string(User) + "@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

void PgCluster::exec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot connect to " + url + ": " + msg);
    }
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string msg = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(sql + ": " + msg);
}

std::string PgCluster::createDatabase() {
    static std::mutex m;
    std::lock_guard lock(m);
    // The process ID keeps test processes that share a cluster apart, the counter the databases
    // within one: process 4711 with the counter at 3 creates t4711_3. The lock covers the counter
    // and the statement.
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter_++);
    exec(adminUrl(), "CREATE DATABASE " + name);
    return "postgresql://" + std::string(User) + "@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void PgCluster::dropDatabase(const std::string& url) {
    // Takes what follows the last slash, so the URL must end in the database name, as
    // createDatabase() builds it. FORCE ends connections still open to the database, which would
    // otherwise make the drop fail.
    const std::string name = url.substr(url.rfind('/') + 1);
    exec(adminUrl(), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

} // namespace vantorly::testing
