#pragma once
// The HTTP front's workers: the threads that run complete requests.
#include "HttpFront.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorly::server {

// A fixed pool of threads that run complete requests. A job names the
// worker it would rather run on (the one that ran its connection's last
// call, whose core's caches still hold that call's data): it goes there when
// that worker is free, else to the worker that became free last, else into
// the queue the next free worker takes from.
class WorkerPool {
public:
    using Job = std::function<void(HttpWorker&)>;
    void start(std::size_t n);
    void post(Job job, std::size_t preferred);
    // Runs what is queued, then ends the threads.
    void stop();

private:
    struct Slot {
        std::condition_variable cv;
        Job job;
    };

    void run(std::size_t index);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    // Free workers, the one that became free last at the back.
    std::vector<std::size_t> idle_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

} // namespace vantorly::server
