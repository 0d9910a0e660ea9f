#pragma once
// The HTTP front's I/O threads, one reactor each.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace vantorly::server {

namespace net = boost::asio;

// One I/O thread with a reactor of its own. A connection stays on the lane
// it was given for its whole life: its reads, parsing and writes, and its
// calls when they run on the I/O thread, all happen on the same thread, whose
// caches still hold what the connection's last call touched.
//
// A call runs on the lane's thread only while its connection is the lane's
// only one, and a lane running a call is given no new connection, so such a
// call holds up no other connection. The two rules meet in one atomic word:
// the number of connections times two, plus one while a call runs.
struct IoLane {
    // Declared before the reactor: connections still held by its queued
    // handlers count themselves out when it is destroyed.
    std::atomic<std::uint64_t> state{0};

    // For a new connection; false when the lane is running a call.
    bool tryTakeConnection() {
        std::uint64_t s = state.load();
        while (!(s & 1))
            if (state.compare_exchange_weak(s, s + 2)) return true;
        return false;
    }
    void dropConnection() { state.fetch_sub(2); }
    std::uint64_t connections() const { return state.load() >> 1; }
    bool runningCall() const { return state.load() & 1; }
    // True when the caller's connection is the lane's only one: the lane
    // takes no new connection until endCall().
    bool tryStartCallAlone() {
        std::uint64_t alone = 2;
        return state.compare_exchange_strong(alone, 3);
    }
    void endCall() { state.fetch_sub(1); }

    net::io_context io{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    std::thread thread;

    void start() {
        guard.emplace(io.get_executor());
        thread = std::thread([this] { io.run(); });
    }
    void finish() {
        guard.reset();
        io.stop();
        if (thread.joinable()) thread.join();
    }
};

} // namespace vantorly::server
