// End-to-end time of GetDoc for a 64 MiB document through the client's own
// transport against an in-process server (SaveDoc once, then GetDoc timed).
#include "HttpTransport.h"
#include "Passwords.h"
#include "ProcessTuning.h"
#include "RemoteServices.h"
#include "Server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace vantorly;

int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv);
    const std::size_t mib = argc > 1 ? std::size_t(std::atoi(argv[1])) : 64;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // The process id in the folder name keeps runs at the same time from sharing a database.
    auto dir = std::filesystem::temp_directory_path() / ("vantorly-getdoc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    server::initPasswords();
    server::ServerConfig cfg;
    cfg.dbPath = (dir / "bench.db").string();
    // Port 0 lets the system choose a free port; start() returns the one to connect to.
    cfg.port = 0;
    // The transfer is measured, not the session check: no users, no login.
    cfg.auth.required = false;
    // The best time starts far above any expected round, so the first round replaces it.
    double best = 1e9, total = 0;
    {
        // The server lives in the inner block, so it is gone before its database folder is
        // deleted.
        server::Server srv(cfg);
        int port = srv.start();
        auto transport = std::make_shared<services::HttpTransport>(services::Endpoint{"127.0.0.1", port});
        services::RemoteJobService jobs(transport);
        services::RemoteJobDocService docs(transport);
        // An empty job is enough: it only supplies the owner ID for the document.
        TOrmJob j;
        TID job = jobs.CreateJob(j);
        std::string content(mib << 20, '\0');
        std::mt19937_64 rng(42);
        // Fills eight bytes per step from a fixed seed, so each run transfers the same content.
        // The default 64 MiB is 67 108 864 bytes, or 8 388 608 steps with no remainder.
        for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(content.data() + i, &v, 8);
        }
        TOrmJobDoc d;
        d.JobID = job;
        d.FileSize = std::int64_t(content.size());
        if (!docs.SaveDoc(d, RawBlob{content})) return 1;
        TOrmJobDocObjArray list;
        docs.ListDocs({job}, list);
        for (int r = 0; r < rounds; ++r) {
            RawBlob back;
            auto t0 = std::chrono::steady_clock::now();
            // The database is new, so the first entry is the document just saved.
            bool ok = docs.GetDoc(list.at(0).ID, back);
            // The clock is read before the comparison, so checking the content does not count.
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            // A failed call or a single differing byte ends the run, so no timing is printed for a
            // wrong transfer.
            if (!ok || back.bytes != content) {
                std::fprintf(stderr, "GetDoc returned other bytes\n");
                return 1;
            }
            best = std::min(best, ms);
            total += ms;
        }
    }
    std::filesystem::remove_all(dir);
    std::printf("GetDoc of %zu MiB: best %.1f ms, mean %.1f ms over %d calls\n", mib, best, total / rounds,
                rounds);
    return 0;
}
