// A storm of logins against the session table: N sessions opened (each the
// row a successful login writes; the password check before it is left out,
// it only makes logins slower) from several threads with a 1 s idle limit
// and the server's background sweep, then the table's size after the idle
// end. Shows that the table cannot grow beyond the sessions of the last idle
// time. Usage: session_storm_bench DB [LOGINS] [THREADS]
// (DB: a SQLite file or a postgresql:// URL).
#include "Sessions.h"
#include "Store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace vantorly;
using namespace std::chrono;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_storm_bench DB [LOGINS] [THREADS]\n");
        return 2;
    }
    const std::size_t logins = argc > 2 ? std::size_t(std::atoll(argv[2])) : 100000;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 8;
    server::Store store(argv[1]);
    // As the server makes it for --session-idle 1: the sweep once a second.
    server::SessionTable table(store, seconds(1), server::SteadyClock::now, seconds(1));
    const std::size_t before = table.size();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> peak{0};
    const auto t0 = steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < logins;) {
                table.open({TID(i % 1000 + 1), "storm", "", "", "User"});
                if (i % 5000 == 0) {
                    const std::size_t n = table.size();
                    std::size_t p = peak.load();
                    while (n > p && !peak.compare_exchange_weak(p, n)) {
                    }
                }
            }
        });
    for (auto& t : pool)
        t.join();
    const double secs = duration<double>(steady_clock::now() - t0).count();
    const std::size_t atEnd = table.size();
    std::printf("%s: %zu logins in %.1f s (%.0f/s, %d threads); rows: %zu before, at most %zu seen during, "
                "%zu at the end\n",
                store.engine().name().data(), logins, secs, double(logins) / secs, threads, before,
                std::max(peak.load(), atEnd), atEnd);
    // The idle end (1 s) and the next sweeps.
    const auto until = steady_clock::now() + seconds(10);
    std::size_t n = atEnd;
    while ((n = table.size()) > 0 && steady_clock::now() < until)
        std::this_thread::sleep_for(milliseconds(250));
    std::printf("rows %.1f s after the last login: %zu\n", duration<double>(steady_clock::now() - t0).count() - secs,
                n);
    return n == 0 ? 0 : 1;
}
