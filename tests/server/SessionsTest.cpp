// The session table and the login brake on a clock the test moves.
#include "Sessions.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantorly;
using namespace vantorly::server;
using namespace std::chrono_literals;

namespace {
struct FakeClock {
    SteadyClock::time_point now = SteadyClock::time_point{} + 1000h;
    ClockFn fn() {
        return [this] { return now; };
    }
};
} // namespace

TEST(SessionsTest, TokensAreLongRandomAndHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string t = newSessionToken();
        EXPECT_EQ(t.size(), 64u) << "256 bits";
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(SessionsTest, BearerHeader) {
    struct C {
        std::string header, token;
    };
    for (const C& c :
         {C{"Bearer abc", "abc"}, C{"bearer  abc ", "abc"}, C{"BEARER abc", "abc"}, C{"Basic abc", ""},
          C{"Bearer", ""}, C{"Bearer ", ""}, C{"", ""}, C{"Bearerabc", ""}}) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(bearerToken(c.header), c.token);
    }
}

// The idle time runs from the last use; an unknown or expired token finds
// nothing; a changed user's sessions take the new role, an inactive or
// deleted user's end.
TEST(SessionsTest, IdleTimeAndUserChanges) {
    FakeClock clock;
    SessionTable table(10min, clock.fn());
    auto a = table.open({7, "thandi", "Thandi", "M", "User"});
    auto b = table.open({8, "lerato", "Lerato", "D", "Reader"});
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(a.idle, 10min);
    EXPECT_FALSE(table.use(std::string(64, '0')));
    EXPECT_FALSE(table.use(""));

    clock.now += 9min;
    ASSERT_TRUE(table.use(a.token));
    clock.now += 9min;
    EXPECT_TRUE(table.use(a.token)) << "18 minutes after login, 9 after the last use";
    EXPECT_FALSE(table.use(b.token)) << "unused for 18 minutes";
    clock.now += 10min;
    EXPECT_FALSE(table.use(a.token)) << "exactly the idle time";
    EXPECT_FALSE(table.use(a.token)) << "and forgotten";

    auto c = table.open({7, "thandi", "Thandi", "M", "User"});
    auto d = table.open({8, "lerato", "Lerato", "D", "Reader"});
    TOrmUser changed;
    changed.ID = 8;
    changed.UserName = "Lerato";
    changed.Role = "User";
    changed.IsActive = true;
    table.userChanged(changed);
    EXPECT_EQ(table.use(d.token)->role, "User");
    EXPECT_EQ(table.use(d.token)->userName, "Lerato");
    EXPECT_EQ(table.use(c.token)->role, "User");
    changed.IsActive = false;
    table.userChanged(changed);
    EXPECT_FALSE(table.use(d.token));
    table.userDeleted(7);
    EXPECT_FALSE(table.use(c.token));
    EXPECT_EQ(table.size(), 0u);
}

// Expired sessions do not pile up when nobody presents them again.
TEST(SessionsTest, ExpiredSessionsAreSwept) {
    FakeClock clock;
    SessionTable table(1min, clock.fn());
    for (int i = 0; i < 100; ++i)
        table.open({i + 1, "u", "", "", "User"});
    clock.now += 2min;
    auto fresh = table.open({999, "u", "", "", "User"});
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.use(fresh.token));
}

// Five failures within a minute, then a wait of 1 s doubling with each
// further failure up to a minute; failures older than a minute do not start
// a wait; a success clears the name; names are folded to lower case.
TEST(SessionsTest, ThrottleSchedule) {
    FakeClock clock;
    LoginThrottle t(clock.fn());
    for (int i = 0; i < 4; ++i) {
        t.failed("Thandi");
        EXPECT_EQ(t.waitFor("thandi"), 0ms) << "failure " << i + 1 << " is free";
    }
    EXPECT_EQ(t.failed("THANDI"), 5);
    EXPECT_EQ(t.waitFor("thandi"), 1000ms);
    EXPECT_EQ(t.waitFor("pieter"), 0ms);
    clock.now += 400ms;
    EXPECT_EQ(t.waitFor("thandi"), 600ms);
    const std::vector<std::chrono::milliseconds> waits = {2s, 4s, 8s, 16s};
    for (auto expected : waits) {
        clock.now += t.waitFor("thandi");
        EXPECT_EQ(t.waitFor("thandi"), 0ms);
        t.failed("thandi");
        EXPECT_EQ(t.waitFor("thandi"), expected);
    }
    t.succeeded("Thandi");
    t.failed("thandi");
    EXPECT_EQ(t.waitFor("thandi"), 0ms) << "a success starts again";

    // Four failures, a pause beyond the window, four more: never five within a minute.
    LoginThrottle slow(clock.fn());
    for (int i = 0; i < 4; ++i)
        slow.failed("pieter");
    clock.now += 61s;
    for (int i = 0; i < 4; ++i)
        slow.failed("pieter");
    EXPECT_EQ(slow.waitFor("pieter"), 0ms);

    // Attempts that passed the check at once and all failed: the wait stops growing at a minute.
    LoginThrottle burst(clock.fn());
    for (int i = 0; i < 20; ++i)
        burst.failed("lerato");
    EXPECT_EQ(burst.waitFor("lerato"), 60s);
}
