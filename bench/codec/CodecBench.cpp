// Throughput of decoding and encoding a ListStock answer of 100 000 records.
#include "StockAnswer.h"

#include "Call.h"
#include "ProcessTuning.h"

#include <benchmark/benchmark.h>

using namespace vantorly;

namespace {
constexpr std::size_t Records = 100000;

void BM_DecodeListStock(benchmark::State& state) {
    const std::string answer = bench::listStockAnswer(bench::makeStock(Records));
    for (auto _ : state) {
        // Only the decoding is meant to be timed, so the copy of the text and the empty array are
        // made with the clock stopped.
        state.PauseTiming();
        std::string body = answer; // decoding works in place
        TOrmStockObjArray data;
        state.ResumeTiming();
        wire::ResultReader rr(body);
        bool ok = false;
        rr.read(data, "Data");
        rr.read(ok, "Result");
        rr.finish();
        // Keeps the compiler from dropping a decode whose result nobody reads.
        benchmark::DoNotOptimize(data.data());
        state.PauseTiming();
        // Destroys the 100 000 records off the clock; left to the end of the scope, that would
        // count as decoding time.
        data = {};
        state.ResumeTiming();
    }
    // Bytes of answer text over all iterations, so the rate is in wire bytes and not in decoded
    // size.
    state.SetBytesProcessed(std::int64_t(state.iterations() * answer.size()));
    state.SetItemsProcessed(std::int64_t(state.iterations() * Records));
    state.counters["answer_MB"] = double(answer.size()) / 1e6;
}
BENCHMARK(BM_DecodeListStock)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EncodeListStock(benchmark::State& state) {
    const TOrmStockObjArray stock = bench::makeStock(Records);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string answer = bench::listStockAnswer(stock);
        // Nothing is paused here, so allocating and freeing the string counts too. Its size is
        // kept in bytes, as the string is gone after the loop.
        bytes = answer.size();
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
    state.SetItemsProcessed(std::int64_t(state.iterations() * Records));
}
BENCHMARK(BM_EncodeListStock)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

// Measured as the programs run: without huge pages unless asked for
// (VANTORLY_HUGEPAGES=1 measures with them).
int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
