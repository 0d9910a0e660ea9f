// Work over runs of a list done side by side: one thread for each run but the
// first, which the caller's thread does itself.
#pragma once

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vantorly {

// Calls work(run, from, to) for each run [cuts[run], cuts[run + 1]) and
// returns once every run has ended. A run for which no thread can be had is
// done on the caller's thread; the first run's failure (by run order) is
// rethrown after all have ended.
template <class Work> void RunSideBySide(const std::vector<std::size_t>& cuts, Work&& work) {
    if (cuts.size() < 2) return;
    const std::size_t runs = cuts.size() - 1;
    std::vector<std::exception_ptr> errors(runs);
    auto run = [&](std::size_t r) {
        try {
            work(r, cuts[r], cuts[r + 1]);
        } catch (...) {
            errors[r] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(runs - 1);
    for (std::size_t r = 1; r < runs; ++r) {
        try {
            threads.emplace_back(run, r);
        } catch (const std::system_error&) {
            run(r);
        }
    }
    run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

} // namespace vantorly
