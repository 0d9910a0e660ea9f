// The places of the password checks: how many run at once, what waits and in
// which order, and what is refused. Places are taken by hand here, so each
// case holds the checks exactly as long as it needs to.
#include "Passwords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vantorly::server;
using namespace std::chrono_literals;

namespace {

// Sets the limits for one test and puts the defaults back after it.
class PasswordChecksTest : public ::testing::Test {
protected:
    void limit(std::size_t memoryMiB, std::size_t queueLength, std::chrono::milliseconds queueTime = 10s) {
        PasswordCheckLimits l;
        l.memoryBytes = memoryMiB << 20;
        l.queueLength = queueLength;
        l.queueTime = queueTime;
        limitPasswordChecks(l);
    }
    void TearDown() override { limitPasswordChecks(PasswordCheckLimits{}); }

    // Starts a thread that takes a place as `address` and records, in
    // `order`, its label once admitted (or "busy"), then gives it up; returns
    // once that thread waits or has its answer.
    void queue(const std::string& address, const std::string& label) {
        const std::size_t waitingBefore = passwordChecksWaiting();
        const int answersBefore = answers;
        threads.emplace_back([this, address, label] {
            PasswordCheckCaller caller(address);
            try {
                PasswordCheckPlace place;
                std::lock_guard lock(mutex);
                order.push_back(label);
            } catch (const PasswordChecksBusy&) {
                std::lock_guard lock(mutex);
                order.push_back(label + " busy");
            }
            ++answers;
        });
        while (passwordChecksWaiting() == waitingBefore && answers == answersBefore)
            std::this_thread::yield();
    }
    std::vector<std::string> joined() {
        for (auto& t : threads)
            t.join();
        threads.clear();
        return order;
    }

    std::mutex mutex;
    std::atomic<int> answers{0};
    std::vector<std::string> order;
    std::vector<std::thread> threads;
};

} // namespace

// About one check per core, and never more memory than the setting: a bound
// below one check still lets one run.
TEST_F(PasswordChecksTest, ChecksAtOnceFollowTheMemoryBound) {
    limit(std::size_t(1) << 20, 32);
    const std::size_t cores = passwordChecksAtOnce();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, std::max(1u, std::thread::hardware_concurrency()));
    limit(512, 32);
    EXPECT_EQ(passwordChecksAtOnce(), std::min<std::size_t>(8, cores)) << "512 MiB at 64 MiB a check";
    limit(128, 32);
    EXPECT_EQ(passwordChecksAtOnce(), std::min<std::size_t>(2, cores));
    limit(10, 32);
    EXPECT_EQ(passwordChecksAtOnce(), 1u);
}

// A free place goes to the addresses in turn, one check each, so a flood
// from one address holds up another by about one check. One address alone
// may fill the queue; in a full queue a newcomer from another address takes
// the place of the longest line's last waiter, and one from the longest
// line itself is refused.
TEST_F(PasswordChecksTest, WaitingChecksTakeTurnsByAddress) {
    limit(64, 4);
    std::vector<std::string> seen;
    {
        PasswordCheckPlace running;
        for (const char* label : {"a1", "a2", "a3", "a4", "a5"})
            queue("10.0.0.1", label);
        queue("10.0.0.2", "b1");
        queue("10.0.0.3", "c1");
        queue("10.0.0.3", "c2");
        ASSERT_EQ(passwordChecksWaiting(), 4u);
        std::lock_guard lock(mutex);
        seen = order;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a5 busy", "a4 busy", "a3 busy", "c2 busy"}));
    EXPECT_EQ(joined(),
              (std::vector<std::string>{"a5 busy", "a4 busy", "a3 busy", "c2 busy", "a1", "b1", "c1", "a2"}));
    EXPECT_EQ(passwordChecksWaiting(), 0u);
}

// A check that has not started within the queue's time gives up and leaves
// its place in the line; the next one is still served.
TEST_F(PasswordChecksTest, WaitingIsBounded) {
    limit(64, 8, 100ms);
    const auto t0 = std::chrono::steady_clock::now();
    {
        PasswordCheckPlace running;
        queue("10.0.0.1", "a1");
        EXPECT_EQ(joined(), (std::vector<std::string>{"a1 busy"}));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
        EXPECT_EQ(passwordChecksWaiting(), 0u);
        queue("10.0.0.1", "a2");
    }
    EXPECT_EQ(joined(), (std::vector<std::string>{"a1 busy", "a2"}));
}

// The real checks go through the places: with every place taken and none
// to wait in, a hash or a verification is refused instead of run; a place
// held around a check covers it.
TEST_F(PasswordChecksTest, HashesAndVerificationsTakeAPlace) {
    initPasswords();
    const std::string digest = "0123456789abcdef0123456789abcdef";
    const std::string hash = hashPassword(digest);
    limit(64, 0);
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        PasswordCheckPlace place;
        held = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_THROW(verifyPassword(hash, digest), PasswordChecksBusy);
    EXPECT_THROW(verifyNothing(digest), PasswordChecksBusy);
    EXPECT_THROW(hashPassword(digest), PasswordChecksBusy);
    EXPECT_THROW(PasswordCheckPlace(), PasswordChecksBusy);
    done = true;
    holder.join();

    PasswordCheckPlace around;
    EXPECT_TRUE(verifyPassword(hash, digest)) << "inside a place of its own thread";
    EXPECT_FALSE(verifyPassword(hash, "ffffffffffffffffffffffffffffffff"));
}
