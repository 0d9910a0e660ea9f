#include "Health.h"

#include "Records.h"

#include <cstdio>

namespace vantorly::server {

namespace {
// A probe this young answers the callers that come after it.
constexpr std::chrono::milliseconds Reuse{250};
} // namespace

HealthCheck::HealthCheck(Store& store, std::chrono::milliseconds limit)
    : store_(store), limit_(limit), prober_([this] { probeLoop(); }) {}

HealthCheck::~HealthCheck() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_all();
    // A probe stuck in the database is waited for here: the store it uses
    // goes after this object, and the store's own close waits for it too.
    prober_.join();
}

void HealthCheck::probeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [&] { return probeWanted_ || stopping_; });
        if (stopping_) return;
        probeWanted_ = false;
        probeRunning_ = true;
        lock.unlock();
        bool ok = false;
        std::string why;
        try {
            // A look-up by the key of a row that is never there: one short
            // read transaction on a pooled connection.
            store_.read([](Tx& tx) { return tx.exists<TOrmUser>(0); });
            ok = true;
        } catch (const std::exception& e) {
            why = e.what();
        }
        // A line when the answer changes, not one per probe of a balancer.
        if (ok != lastOk_ && (finished_ > 0 || !ok)) {
            const std::string line = ok ? "vantorly-server: health check: the database answers again\n"
                                        : "vantorly-server: health check: the database did not answer: " +
                                              why + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
        lock.lock();
        probeRunning_ = false;
        lastOk_ = ok;
        lastAt_ = std::chrono::steady_clock::now();
        ++finished_;
        done_.notify_all();
    }
}

bool HealthCheck::databaseAnswers() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    if (finished_ > 0 && start - lastAt_ < Reuse && !probeRunning_) return lastOk_;
    // A probe already running is waited for (as long as the limit allows
    // from its own start, counted from here); otherwise one is asked for.
    const std::uint64_t target = finished_ + 1;
    if (!probeRunning_) {
        probeWanted_ = true;
        wanted_.notify_one();
    }
    if (!done_.wait_until(lock, start + limit_, [&] { return finished_ >= target; })) return false;
    return lastOk_;
}

Answer HealthCheck::answer(std::string_view httpMethod) {
    if (httpMethod != "GET") return {400, "application/json", Dispatcher::errorBody(400, "Invalid URI")};
    if (draining_) return {503, "application/json", "{\"status\":\"stopping\"}"};
    if (!databaseAnswers()) return {503, "application/json", "{\"status\":\"database unavailable\"}"};
    return {200, "application/json", "{\"status\":\"ok\"}"};
}

} // namespace vantorly::server
