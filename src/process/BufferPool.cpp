#include "BufferPool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorly::process {

namespace {

using Clock = std::chrono::steady_clock;

struct Pool {
    struct Entry {
        std::string buffer;
        Clock::time_point given;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Entry> kept; // oldest given first
    std::size_t bytes = 0;
    std::thread janitor;
    bool janitorStarted = false;

    // Under the lock: the pool's thread, started with the first buffer kept.
    void startJanitor() {
        if (janitorStarted) return;
        janitorStarted = true;
        janitor = std::thread([this] {
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait_for(lock, PoolIdleRelease / 4);
                std::vector<std::string> gone = takeIdle(PoolIdleRelease);
                lock.unlock();
                gone.clear(); // freed outside the lock
                lock.lock();
            }
        });
        janitor.detach();
    }

    // Under the lock.
    std::vector<std::string> takeIdle(Clock::duration idle) {
        std::vector<std::string> gone;
        const auto now = Clock::now();
        for (auto it = kept.begin(); it != kept.end();) {
            if (now - it->given >= idle) {
                bytes -= it->buffer.capacity();
                gone.push_back(std::move(it->buffer));
                it = kept.erase(it);
            } else {
                ++it;
            }
        }
        return gone;
    }
};

// Never destroyed: buffers may still be given back while the program ends,
// and the pool's thread ends with the process.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

} // namespace

std::string TakeBuffer(std::size_t n) {
    std::string out;
    if (n >= PooledBufferMin) {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        auto best = p.kept.end();
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it)
            if (it->buffer.capacity() >= n && (best == p.kept.end() || it->buffer.capacity() < best->buffer.capacity()))
                best = it;
        if (best != p.kept.end()) {
            p.bytes -= best->buffer.capacity();
            out = std::move(best->buffer);
            p.kept.erase(best);
            return out;
        }
    }
    out.reserve(n);
    return out;
}

void GiveBuffer(std::string&& buffer) noexcept {
    std::string taken = std::move(buffer);
    buffer.clear();
    const std::size_t size = taken.capacity();
    if (size < PooledBufferMin || size > PoolMaxBytes) return;
    taken.clear();
    std::vector<std::string> gone;
    try {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        p.kept.push_back({std::move(taken), Clock::now()});
        p.bytes += size;
        // Over a bound, the smallest buffers go first: a large one costs
        // the most to map and touch again.
        while (p.kept.size() > PoolMaxBuffers || p.bytes > PoolMaxBytes) {
            auto smallest = std::min_element(p.kept.begin(), p.kept.end(), [](const auto& a, const auto& b) {
                return a.buffer.capacity() < b.buffer.capacity();
            });
            p.bytes -= smallest->buffer.capacity();
            gone.push_back(std::move(smallest->buffer));
            p.kept.erase(smallest);
        }
        p.startJanitor();
    } catch (...) {
        // No room for the entry (or no thread): the buffer is freed instead.
    }
}

std::size_t PooledBuffers() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.kept.size();
}

std::size_t PooledBytes() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.bytes;
}

void ReleaseIdleBuffers(Clock::duration idle) {
    std::vector<std::string> gone;
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    gone = p.takeIdle(idle);
}

} // namespace vantorly::process
