#pragma once
// GET /vantorly/health, what a load balancer asks before it sends a process
// calls: 200 {"status":"ok"} while the database answers a trivial query
// within a second, 503 otherwise, and 503 at once from the start of a drain
// (the process is about to stop: the balancer moves its clients away while
// it still serves them). No session is needed and nothing about the data is
// told. One probe runs at a time, on a thread of its own, so a database
// that hangs holds up neither the callers (they wait a second at most) nor
// more than one connection; callers within a moment of the last probe share
// its result, so asking often costs the database nothing more.
#include "Dispatcher.h"
#include "Store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace vantorly::server {

inline constexpr std::string_view HealthPath = "/vantorly/health";

class HealthCheck {
public:
    explicit HealthCheck(Store& store, std::chrono::milliseconds limit = std::chrono::seconds(1));
    ~HealthCheck();
    HealthCheck(const HealthCheck&) = delete;
    HealthCheck& operator=(const HealthCheck&) = delete;

    // The answer to a request for HealthPath ("GET" also stands for HEAD).
    Answer answer(std::string_view httpMethod);
    // True when the database answered a trivial query within the limit.
    bool databaseAnswers();
    // From now on the answer is 503, whatever the database does.
    void drain() { draining_ = true; }
    bool draining() const { return draining_; }

private:
    void probeLoop();

    Store& store_;
    const std::chrono::milliseconds limit_;
    std::atomic<bool> draining_{false};

    std::mutex mutex_;
    std::condition_variable wanted_, done_;
    bool probeWanted_ = false;
    bool probeRunning_ = false;
    bool stopping_ = false;
    // Counts the probes finished, so a caller knows that one it waited for came.
    std::uint64_t finished_ = 0;
    bool lastOk_ = false;
    std::chrono::steady_clock::time_point lastAt_{};
    std::thread prober_;
};

} // namespace vantorly::server
