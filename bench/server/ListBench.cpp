// Server time of the list answers, in process (no HTTP): the dispatcher's
// answer to ListJobsByStatus over N jobs and to ListJobItems over all of
// them, against the same answer built the other way (the list method's
// records, then encoded), on the --db given (a file or a postgresql:// URL).
// Usage: server_list_bench DB JOBS [ROUNDS] [streamed]
// With "streamed" only the dispatcher's answers are timed (for a profiler).
#include "Codec.h"
#include "Demo.h"
#include "Dispatcher.h"
#include "Passwords.h"
#include "ProcessTuning.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <string_view>
#include <vector>

using namespace vantorly;

namespace {

// The median of the rounds' times in ms (on a shared machine the best one
// flatters, the mean follows the neighbours' load).
double medianMs(int rounds, const std::function<std::size_t()>& call, std::size_t& bytes) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        bytes = call();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv);
    process::KeepLargeBuffersOutOfTheHeap();
    // As vantorly-server sets it (ServerMain.cpp); BENCH_MAPPED_ANSWERS=1 keeps the mapped buffers.
    if (!std::getenv("BENCH_MAPPED_ANSWERS")) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: server_list_bench DB JOBS [ROUNDS]\n");
        return 2;
    }
    const std::string db = argv[1];
    const std::size_t jobs = std::size_t(std::atoll(argv[2]));
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;
    const bool onlyStreamed = argc > 4 && std::string_view(argv[4]) == "streamed";
    server::initPasswords();
    server::Store store(db);
    server::ServiceSet services(store, server::ServiceSettings{});
    server::AuthSettings open;
    open.required = false; // the answers are measured, not the session check
    server::Dispatcher dispatcher(services, open);
    if (store.isEmpty()) server::addBulkData(store, jobs);

    TIDDynArray ids;
    {
        TOrmJobObjArray all;
        services.job.ListJobsByStatus(TJobStatusSet::all(), all);
        for (const TOrmJob& j : all)
            ids.push_back(j.ID);
    }
    wire::JsonWriter w;
    w.startArray();
    wire::write(w, ids);
    w.endArray();
    const std::string idsBody = w.take();

    auto viaDispatcher = [&](const char* path, const std::string& body) {
        return [&dispatcher, path, body] {
            std::string b = body;
            server::Answer a = dispatcher.handle("POST", path, b);
            if (a.status != 200) std::abort();
            return a.body.size();
        };
    };
    auto viaRecords = [](auto list) {
        return [list] {
            auto data = list();
            wire::ArrayWriter out{wire::ResultArray{}};
            out.add(data);
            out.add(true);
            return out.finishResult().size();
        };
    };
    std::size_t bytes = 0;
    std::printf("%s, %zu jobs (%zu job lines)\n", store.engine().name().data(), ids.size(), 3 * ids.size());
    double a = medianMs(rounds, viaDispatcher("/root/JobService.ListJobsByStatus", "[15]"), bytes);
    double b = onlyStreamed ? 0
                            : medianMs(rounds, viaRecords([&] {
                                           TOrmJobObjArray d;
                                           services.job.ListJobsByStatus(TJobStatusSet::all(), d);
                                           return d;
                                       }),
                                       bytes);
    std::printf("ListJobsByStatus: streamed %.2f ms, records then encoded %.2f ms (%zu bytes)\n", a, b,
                bytes);
    const int fewer = std::max(1, rounds / 5);
    a = medianMs(fewer, viaDispatcher("/root/JobItemService.ListJobItems", idsBody), bytes);
    b = onlyStreamed ? 0
                     : medianMs(fewer, viaRecords([&] {
                                    TOrmJobItemObjArray d;
                                    services.jobItem.ListJobItems(ids, d);
                                    return d;
                                }),
                                bytes);
    std::printf("ListJobItems: streamed %.1f ms, records then encoded %.1f ms (%zu bytes)\n", a, b, bytes);
    return 0;
}
