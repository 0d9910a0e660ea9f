#include "ServerMain.h"

#include "AdminPassword.h"
#include "Backup.h"
#include "Demo.h"
#include "Options.h"
#include "Passwords.h"
#include "Readiness.h"
#include "StoreCopy.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <iostream>
#include <pthread.h>
#include <unistd.h>
#include <sys/resource.h>

namespace vantorly::server {

namespace {

constexpr const char* PasswordVariable = "VANTORLY_ADMIN_PASSWORD";

// The password for new users (first administrator, demo users), as its digest:
// from the environment, from a file, or generated and shown once on the
// terminal (never on stdout/stderr, which may be logged).
std::string initialPasswordDigest(const Options& o) {
    if (const char* env = std::getenv(PasswordVariable); env && *env) {
        std::string digest = passwordDigest(env);
        unsetenv(PasswordVariable);
        return digest;
    }
    if (!o.passwordFile.empty()) {
        std::ifstream in(o.passwordFile);
        std::string line;
        if (!in || !std::getline(in, line))
            throw std::runtime_error("cannot read the password file " + o.passwordFile);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty())
            throw std::runtime_error("the password file " + o.passwordFile + " starts with an empty line");
        return passwordDigest(line);
    }
    FILE* tty = std::fopen("/dev/tty", "w");
    if (!tty)
        throw std::runtime_error(
            std::string("no password for the first administrator and no terminal to show "
                        "a generated one on: set it first with \"vantorly-server --set-password "
                        "admin\" (same --db or --config; the password on standard input), "
                        "or name a password-file, or set ") +
            PasswordVariable);
    std::string password = randomPassword();
    std::fprintf(tty,
                 "vantorly-server: generated password for the new users (administrator \"admin\"): %s\n"
                 "vantorly-server: it is shown only this once; change it after the first login.\n",
                 password.c_str());
    std::fclose(tty);
    return passwordDigest(password);
}

// --copy-from: the SQLite file's data into the empty PostgreSQL database,
// then the row counts of both, table by table.
int copyDatabase(const Options& o) {
    if (!std::filesystem::is_regular_file(o.copyFrom))
        throw std::runtime_error("cannot copy from " + o.copyFrom + ": no such file");
    Store from(o.copyFrom);
    Store to(o.server.dbPath);
    bool same = true;
    for (const CopiedTable& t : copyStore(from, to)) {
        std::cout << t.table << ": " << t.source << " -> " << t.target << "\n";
        same = same && t.source == t.target;
    }
    if (!same) {
        std::cerr << "vantorly-server: the row counts differ after the copy\n";
        return 1;
    }
    std::cout << "copied " << o.copyFrom << " to " << o.server.dbPath << std::endl;
    return 0;
}

} // namespace

// List answers of a few hundred KiB to a few hundred MiB are built and freed
// on every call. Taken from and given back to the heap (not mapped and
// unmapped each time, not trimmed from the heap after the call), the next
// call reuses pages that are already there instead of faulting in and
// zeroing fresh ones. Document contents above 32 MiB are still mapped.
void keepAnswerBuffersInTheHeap() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

namespace {

// Every connection holds a descriptor: the soft limit (often 1024 for a
// service) goes up to the hard one, as far as the kernel allows a process.
// The front caps its connections below whatever limit results
// (HttpFront::connectionCap).
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY) {
        wanted = 1 << 20;
        std::ifstream in("/proc/sys/fs/nr_open");
        if (unsigned long long n = 0; in >> n && n > 0) wanted = rlim_t(n);
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        std::cerr << "vantorly-server: warning: cannot raise the open file limit from " << before << " to "
                  << wanted << "; connections are capped below " << before << "\n";
}

} // namespace

int runServer(int argc, char** argv) {
    keepAnswerBuffersInTheHeap();
    Options o;
    try {
        o = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        // The journal gets the one line; a terminal the options as well.
        std::cerr << "vantorly-server: " << e.what() << " (vantorly-server --help lists the options)\n";
        if (::isatty(STDERR_FILENO)) std::cerr << usageText();
        return 2;
    }
    if (o.help) {
        std::cout << usageText();
        return 0;
    }

    // SIGINT, SIGTERM and SIGHUP are taken by sigwait below; every thread started from
    // here on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        if (!o.copyFrom.empty()) return copyDatabase(o);
        if (!o.backupTo.empty()) return runBackup(o);
        if (!o.restoreFrom.empty()) return runRestore(o);
        if (!o.setPasswordFor.empty()) return runSetPassword(o);
        raiseDescriptorLimit();
        // Unusable TLS files stop the start before a database is made.
        HttpFront::checkTlsFiles(o.server.tlsCertFile, o.server.tlsKeyFile);
        initPasswords();
        // A new database needs the first password: ask before the file is
        // made, so a start that cannot get one leaves no empty database.
        std::optional<std::string> freshDigest;
        if (!isPostgresUrl(o.server.dbPath) && !std::filesystem::exists(o.server.dbPath))
            freshDigest = initialPasswordDigest(o);
        Server server(o.server);
        Store& store = server.store();
        const bool empty = store.isEmpty();
        const bool noUsers = hasNoUsers(store);
        if (noUsers || (o.demo && empty)) {
            const std::string digest = freshDigest ? *freshDigest : initialPasswordDigest(o);
            if (noUsers) createFirstAdministrator(server.services(), digest);
            if (o.demo && empty) fillDemoData(server.services(), digest);
        } else if (o.demo) {
            std::cerr << "vantorly-server: " << o.server.dbPath
                      << " already holds data; no demo data added\n";
        }
        if (o.bulk) addBulkData(store, o.bulk);

        if (!o.server.auth.required && !isLoopback(o.server.listen))
            std::cerr << "vantorly-server: warning: listening on " << o.server.listen
                      << ", beyond this machine, with --no-auth; calls are not authenticated\n";
        else if (!isLoopback(o.server.listen) && o.server.tlsCertFile.empty())
            std::cerr << "vantorly-server: warning: listening on " << o.server.listen
                      << ", beyond this machine, without TLS (--tls-cert, --tls-key); password digests, "
                         "session tokens and data cross the network unencrypted\n";
        int port = server.start();
        std::cout << "vantorly-server listening on " << o.server.listen << ":" << port << std::endl;
        notifyReady("listening on " + o.server.listen + ":" + std::to_string(port));

        // SIGHUP stops nothing: the log is standard error and every file the
        // server reads is read at start, so there is nothing to reopen.
        // The next stop signal, or -1 when `limit` (null: none) ran out first.
        auto nextSignal = [&](const timespec* limit) {
            for (;;) {
                siginfo_t info{};
                const int got = limit ? sigtimedwait(&stopSignals, &info, limit) : sigwaitinfo(&stopSignals, &info);
                if (got < 0 && errno == EINTR) continue;
                if (got == SIGHUP) {
                    std::cerr << "vantorly-server: SIGHUP: nothing to reopen, carrying on" << std::endl;
                    continue;
                }
                return got; // -1: the time is up
            }
        };
        const int sig = nextSignal(nullptr);
        notifyStopping();
        if (sig == SIGTERM && o.server.drain.count() > 0) {
            // The balancer's health checks see 503 and send the calls
            // elsewhere; those that still come here are served meanwhile.
            std::cerr << "vantorly-server: SIGTERM, draining for " << o.server.drain.count()
                      << " s (the health check answers 503), then stopping" << std::endl;
            server.drain();
            const auto until = std::chrono::steady_clock::now() + o.server.drain;
            while (std::chrono::steady_clock::now() < until) {
                const auto left = until - std::chrono::steady_clock::now();
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
                if (int again = nextSignal(&wait); again > 0) {
                    std::cerr << "vantorly-server: " << (again == SIGINT ? "SIGINT" : "SIGTERM")
                              << " during the drain, stopping at once\n";
                    break;
                }
            }
            std::cerr << "vantorly-server: stopping\n";
        } else {
            std::cerr << "vantorly-server: " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << ", stopping\n";
        }
        server.stop();
        return 0;
    } catch (const StorageError& e) {
        std::cerr << "vantorly-server: database error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "vantorly-server: " << e.what() << "\n";
        return 1;
    }
}

} // namespace vantorly::server
