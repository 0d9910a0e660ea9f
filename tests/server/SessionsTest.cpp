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

// One attempt as the login makes it: let in or told to wait; a let-in
// attempt fails. Answers whether it was let in.
bool guess(LoginThrottle& t, std::string_view name) {
    if (t.waitFor(name) > 0ms) return false;
    t.failed(name);
    return true;
}

// The same after waiting as long as the throttle asks.
void guessAfterTheWait(FakeClock& clock, LoginThrottle& t, std::string_view name) {
    for (auto wait = t.waitFor(name); wait > 0ms; wait = t.waitFor(name))
        clock.now += wait;
    t.failed(name);
}

// Five failures in a row are free, then a wait of 1 s from the last failure,
// doubling with each further failure up to a minute; a success ends the run;
// names are folded to lower case.
TEST(SessionsTest, ThrottleSchedule) {
    FakeClock clock;
    LoginThrottle t(clock.fn());
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(guess(t, "Thandi"));
        EXPECT_EQ(t.waitFor("thandi"), 0ms) << "failure " << i + 1 << " is free";
        t.abandoned("thandi");
    }
    ASSERT_EQ(t.waitFor("THANDI"), 0ms);
    EXPECT_EQ(t.failed("THANDI"), 5);
    EXPECT_EQ(t.waitFor("thandi"), 1000ms);
    EXPECT_EQ(t.waitFor("pieter"), 0ms) << "another name is not held up";
    t.abandoned("pieter");
    clock.now += 400ms;
    EXPECT_EQ(t.waitFor("thandi"), 600ms);
    for (auto expected : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        guessAfterTheWait(clock, t, "thandi");
        EXPECT_EQ(t.waitFor("thandi"), expected);
    }
    clock.now += 60s;
    ASSERT_EQ(t.waitFor("thandi"), 0ms);
    t.succeeded("Thandi");
    EXPECT_TRUE(guess(t, "thandi"));
    EXPECT_EQ(t.waitFor("thandi"), 0ms) << "a success starts a new run";
}

// The wait follows the run of failures, however they are spread: a guesser
// who comes back the moment each wait is over gets at most one guess a
// minute once the run is long, where a window of a minute let five through
// every minute.
TEST(SessionsTest, ThrottleRunsAcrossMinutes) {
    FakeClock clock;
    LoginThrottle t(clock.fn());
    // Four failures, a pause longer than a minute, the fifth: the wait starts.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(guess(t, "pieter"));
    clock.now += 61s;
    ASSERT_TRUE(guess(t, "pieter"));
    EXPECT_EQ(t.waitFor("pieter"), 1000ms);

    // An attempt every second for an hour.
    LoginThrottle steady(clock.fn());
    std::vector<int> perMinute(60, 0);
    for (int s = 0; s < 3600; ++s, clock.now += 1s)
        perMinute[std::size_t(s / 60)] += guess(steady, "lerato");
    EXPECT_EQ(perMinute[0] + perMinute[1], 11) << "five free, then waits of 1, 2, 4, 8, 16 and 32 s";
    for (std::size_t m = 2; m < perMinute.size(); ++m)
        EXPECT_LE(perMinute[m], 1) << "minute " << m;
}

// The run is kept until an hour without an attempt, then forgotten (and its
// entry swept).
TEST(SessionsTest, ThrottleForgetsAfterAnIdleHour) {
    FakeClock clock;
    LoginThrottle t(clock.fn());
    for (int i = 0; i < 11; ++i)
        guessAfterTheWait(clock, t, "johan");
    ASSERT_EQ(t.waitFor("johan"), 60s);
    clock.now += 59min;
    ASSERT_TRUE(guess(t, "johan")) << "the wait is long over";
    EXPECT_EQ(t.waitFor("johan"), 60s) << "but the run is not forgotten within the hour";

    clock.now += 1h;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(guess(t, "johan")) << "after an idle hour failure " << i + 1 << " is free again";
    EXPECT_EQ(t.waitFor("johan"), 1000ms);

    LoginThrottle table(clock.fn());
    for (int i = 0; i < 100; ++i)
        guess(table, "nobody-" + std::to_string(i));
    EXPECT_EQ(table.size(), 100u);
    clock.now += 1h;
    guess(table, "somebody");
    EXPECT_EQ(table.size(), 1u) << "names idle for an hour are swept";
}

// Attempts at once count as failures while they run: a burst gets as many
// through as the same attempts one after another (five, then one per wait),
// not all of them. An attempt that checked nothing is given back.
TEST(SessionsTest, ThrottleAttemptsAtOnce) {
    FakeClock clock;
    LoginThrottle t(clock.fn());
    int letIn = 0;
    for (int i = 0; i < 20; ++i)
        letIn += t.waitFor("mandla") == 0ms;
    EXPECT_EQ(letIn, 5);
    EXPECT_EQ(t.waitFor("mandla"), 1000ms);
    for (int i = 0; i < 5; ++i)
        t.failed("mandla");
    EXPECT_EQ(t.waitFor("mandla"), 1000ms) << "the wait runs from the last failure";

    clock.now += 1s;
    ASSERT_EQ(t.waitFor("mandla"), 0ms);
    EXPECT_EQ(t.waitFor("mandla"), 2000ms) << "one attempt at a time once the run is five long";
    t.abandoned("mandla");
    EXPECT_EQ(t.waitFor("mandla"), 0ms) << "nothing was checked: the place is free again";
    EXPECT_EQ(t.failed("mandla"), 6);
    EXPECT_EQ(t.waitFor("mandla"), 2000ms);

    // A name's key does not depend on a prefix: long names apart from their end are apart.
    const std::string longName(100000, 'x');
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(guess(t, longName + "a"));
    EXPECT_EQ(t.waitFor(longName + "b"), 0ms);
    EXPECT_GT(t.waitFor(longName + "A"), 0ms);
}
