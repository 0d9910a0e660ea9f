// The session table and the login brake on a clock the test moves, in
// memory and stored by both engines (shared by several tables as by several
// server processes on one database, and kept across a restart).
#include "ServerFixture.h"
#include "Sessions.h"
#include "Store.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace vantorly;
using namespace vantorly::server;
using namespace vantorly::testing;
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

// A store for the session tables: the tables of several "processes" (or a
// restarted one) on one database, each with the clock the test moves.
class StoredSessionsTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dir = freshTempDir("sessions");
        db = std::make_unique<TestDatabase>(GetParam(), dir);
        store = std::make_unique<Store>(db->dbArgument);
    }
    void TearDown() override {
        store.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }
    // A user record as the user service keeps it (the sessions read it back).
    void putUser(TID id, const std::string& name, const std::string& role, bool active = true) {
        TOrmUser u;
        u.ID = id;
        u.UserName = name;
        u.Name = name + "-name";
        u.Role = role;
        u.IsActive = active;
        store->write([&](Tx& tx) {
            if (tx.exists<TOrmUser>(id))
                tx.update(u);
            else
                tx.insertWithId(u);
            return true;
        });
    }
    TOrmUser userRecord(TID id) {
        return store->read([&](Tx& tx) { return *tx.read<TOrmUser>(id); });
    }
    // The stored last use of the only session, in ms.
    std::int64_t storedLastUse() {
        return std::stoll(db->queryText("SELECT \"LastUsed\" FROM \"Session\""));
    }

    FakeClock clock;
    std::filesystem::path dir;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Store> store;
};

// The idle time runs from the last use; an unknown or expired token finds
// nothing; a changed user's sessions take the new role, an inactive or
// deleted user's end.
TEST_P(StoredSessionsTest, IdleTimeAndUserChanges) {
    putUser(7, "thandi", "User");
    putUser(8, "lerato", "Reader");
    SessionTable table(*store, 10min, clock.fn());
    auto a = table.open({7, "thandi", "Thandi", "M", "User"});
    auto b = table.open({8, "lerato", "Lerato", "D", "Reader"});
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(a.idle, 10min);
    EXPECT_FALSE(table.use(std::string(64, '0')));
    EXPECT_FALSE(table.use(""));
    EXPECT_FALSE(table.use("not a token"));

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
    putUser(8, "Lerato", "User");
    table.userChanged(userRecord(8));
    EXPECT_EQ(table.use(d.token)->role, "User");
    EXPECT_EQ(table.use(d.token)->userName, "Lerato");
    EXPECT_EQ(table.use(c.token)->role, "User");
    putUser(8, "Lerato", "User", false);
    table.userChanged(userRecord(8));
    EXPECT_FALSE(table.use(d.token));
    EXPECT_EQ(table.endReason(d.token), SessionTable::EndReason::Deactivated);
    store->write([](Tx& tx) { return tx.remove<TOrmUser>(7); });
    table.userDeleted(7);
    EXPECT_FALSE(table.use(c.token));
    EXPECT_EQ(table.endReason(c.token), SessionTable::EndReason::Deleted);
    EXPECT_EQ(table.endReason(a.token), SessionTable::EndReason::None) << "expired, no reason";
    // An ended session is told for its idle time, then swept.
    clock.now += 10min;
    EXPECT_EQ(table.endReason(d.token), SessionTable::EndReason::None);
    table.sweep();
    EXPECT_EQ(table.size(), 0u);
}

// Expired sessions do not pile up when nobody presents them again: the
// sweep (a thread of the table's, in the server) removes their rows.
TEST_P(StoredSessionsTest, ExpiredSessionsAreSwept) {
    SessionTable table(*store, 1min, clock.fn());
    for (int i = 0; i < 100; ++i)
        table.open({i + 1, "u", "", "", "User"});
    clock.now += 2min;
    auto fresh = table.open({999, "u", "", "", "User"});
    EXPECT_EQ(table.size(), 101u);
    EXPECT_EQ(table.sweep(), 100u);
    EXPECT_EQ(table.size(), 1u);
    putUser(999, "u", "User");
    EXPECT_TRUE(table.use(fresh.token));

    // In the background too, on its own.
    SessionTable swept(*store, 1s, SteadyClock::now, 100ms);
    swept.open({999, "u", "", "", "User"});
    EXPECT_EQ(swept.size(), 2u);
    const auto until = SteadyClock::now() + 10s;
    while (swept.size() > 1 && SteadyClock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(swept.size(), 1u) << "the second's session is gone without a call";
}

// The token itself is never stored: the row's key is the SHA-256 of its 32 bytes.
TEST_P(StoredSessionsTest, OnlyTheTokensHashIsStored) {
    putUser(7, "thandi", "User");
    SessionTable table(*store, 10min, clock.fn());
    const std::string token = table.open({7, "thandi", "Thandi", "M", "User"}).token;
    unsigned char bytes[32], hash[32];
    ASSERT_EQ(sodium_hex2bin(bytes, 32, token.data(), token.size(), nullptr, nullptr, nullptr), 0);
    crypto_hash_sha256(hash, bytes, 32);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, hash, 32);
    const std::string asHex = db->postgres() ? "encode(\"TokenHash\",'hex')" : "lower(hex(\"TokenHash\"))";
    EXPECT_EQ(db->queryText("SELECT " + asHex + " FROM \"Session\""), hex);
    if (!db->postgres()) {
        std::ifstream in(db->dbArgument, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), {});
        std::ifstream wal(db->dbArgument + "-wal", std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(wal)), {});
        for (const std::string& where : {file, log}) {
            EXPECT_EQ(where.find(token), std::string::npos);
            EXPECT_EQ(where.find(std::string(reinterpret_cast<char*>(bytes), 32)), std::string::npos);
        }
    }
}

// Two tables on one database are two server processes: a session opened on
// one is served by the other, a logout on one is refused by the other within
// the cache age, a user change made on one reaches the other's sessions
// within it, and a new table (a restart) carries on with every session.
TEST_P(StoredSessionsTest, SharedByProcessesAndKeptAcrossRestarts) {
    putUser(7, "thandi", "User");
    putUser(8, "lerato", "Reader");
    SessionTable a(*store, 10min, clock.fn()), b(*store, 10min, clock.fn());
    auto s = a.open({7, "thandi", "Thandi", "M", "User"});
    auto t = a.open({8, "lerato", "Lerato", "D", "Reader"});
    ASSERT_TRUE(b.use(s.token));
    ASSERT_TRUE(b.use(t.token));
    EXPECT_EQ(b.use(t.token)->role, "Reader");

    a.close(s.token);
    EXPECT_FALSE(a.use(s.token));
    clock.now += SessionTable::CacheAge;
    EXPECT_FALSE(b.use(s.token)) << "logged out on the other process";

    ASSERT_EQ(b.use(t.token)->role, "Reader"); // b's cache holds it from now
    putUser(8, "lerato", "User");
    a.userChanged(userRecord(8));
    EXPECT_EQ(b.use(t.token)->role, "Reader") << "cached, younger than the cache age";
    clock.now += SessionTable::CacheAge;
    EXPECT_EQ(b.use(t.token)->role, "User");

    // A restart: a table of a new process finds the session as it was.
    {
        SessionTable restarted(*store, 10min, clock.fn());
        auto u = restarted.use(t.token);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->userName, "lerato");
        EXPECT_EQ(u->role, "User");
    }

    // A deactivation the sessions never heard of (the user record changed
    // by another process that stopped before it told them) ends the session
    // all the same, for good: reactivating the user does not bring it back.
    putUser(8, "lerato", "User", false);
    clock.now += SessionTable::CacheAge;
    EXPECT_FALSE(b.use(t.token));
    EXPECT_EQ(a.endReason(t.token), SessionTable::EndReason::Deactivated);
    putUser(8, "lerato", "User", true);
    clock.now += SessionTable::CacheAge;
    EXPECT_FALSE(a.use(t.token));
    EXPECT_FALSE(b.use(t.token));

    // A password change ends the user's other sessions everywhere.
    auto keep = a.open({7, "thandi", "Thandi", "M", "User"});
    auto other = b.open({7, "thandi", "Thandi", "M", "User"});
    ASSERT_TRUE(a.use(other.token));
    b.passwordChanged(7, keep.token);
    clock.now += SessionTable::CacheAge;
    EXPECT_TRUE(a.use(keep.token));
    EXPECT_FALSE(a.use(other.token));
    // The confirmation of one process counts on the other.
    EXPECT_FALSE(b.confirmedWithin(keep.token, 5min));
    a.confirm(keep.token);
    EXPECT_TRUE(b.confirmedWithin(keep.token, 5min));
    clock.now += 6min;
    EXPECT_FALSE(b.confirmedWithin(keep.token, 5min));
}

// The last use is written when the stored one is older than a tenth of the
// idle time or a minute, whichever is shorter; so a process that did not
// serve the calls still sees the session alive and ends it on time.
TEST_P(StoredSessionsTest, TheLastUseIsWrittenAsOftenAsTheIdleEndNeeds) {
    EXPECT_EQ(SessionTable::writeEvery(1s), 100ms);
    EXPECT_EQ(SessionTable::writeEvery(12h), 1min);
    EXPECT_EQ(SessionTable::writeEvery(5min), 30s);
    putUser(7, "thandi", "User");
    SessionTable a(*store, 1s, clock.fn()), b(*store, 1s, clock.fn());
    auto s = a.open({7, "thandi", "Thandi", "M", "User"});
    const std::int64_t opened = storedLastUse();
    clock.now += 60ms;
    ASSERT_TRUE(a.use(s.token));
    EXPECT_EQ(storedLastUse(), opened) << "younger than a tenth of the idle time";
    clock.now += 60ms;
    ASSERT_TRUE(a.use(s.token));
    EXPECT_EQ(storedLastUse(), opened + 120);
    // Calls on a every 80 ms for 3.2 s: b, asking every 1.2 s (longer than
    // the idle time, so its own last use tells it nothing), finds it alive.
    for (int i = 0; i < 40; ++i) {
        clock.now += 80ms;
        ASSERT_TRUE(a.use(s.token)) << i;
        if (i % 15 == 14) {
            EXPECT_TRUE(b.use(s.token)) << i;
        }
    }
    // Idle: both end it once the idle time after the last use is over,
    // however the last uses were spread over them.
    clock.now += 950ms;
    EXPECT_TRUE(b.use(s.token)) << "950 ms after the last use";
    clock.now += 1s;
    EXPECT_FALSE(a.use(s.token));
    EXPECT_FALSE(b.use(s.token));

    putUser(8, "lerato", "User");
    SessionTable slow(*store, 12h, clock.fn());
    auto l = slow.open({8, "lerato", "", "", "User"});
    const std::string last = "SELECT \"LastUsed\" FROM \"Session\" WHERE \"UserID\"=8";
    const std::string first = db->queryText(last);
    clock.now += 59s;
    ASSERT_TRUE(slow.use(l.token));
    EXPECT_EQ(db->queryText(last), first) << "once a minute for the 12 h default";
    clock.now += 1s;
    ASSERT_TRUE(slow.use(l.token));
    EXPECT_NE(db->queryText(last), first);
}

VANTORLY_ON_EVERY_ENGINE(StoredSessionsTest);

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

// The brake's runs are the database's: failures on several processes make
// one run and one wait, attempts at once on several processes count as one
// burst, a restart keeps the run, a success on any ends it, and an idle
// hour forgets it (its row removed).
TEST_P(StoredSessionsTest, TheBrakeIsSharedByProcessesAndKeptAcrossRestarts) {
    LoginThrottle a(clock.fn(), store.get()), b(clock.fn(), store.get());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(guess(i % 2 ? a : b, i % 2 ? "Thandi" : "thandi"));
    EXPECT_EQ(b.waitFor("thandi"), 0ms);
    EXPECT_EQ(b.failed("thandi"), 5);
    EXPECT_EQ(a.waitFor("THANDI"), 1000ms) << "the other process's failures count";
    {
        LoginThrottle restarted(clock.fn(), store.get());
        EXPECT_EQ(restarted.waitFor("thandi"), 1000ms);
    }
    // The schedule as in memory: 2, 4, ... up to 60 s, whichever process is asked.
    int n = 0;
    for (auto expected : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        LoginThrottle& t = n++ % 2 ? a : b;
        guessAfterTheWait(clock, t, "thandi");
        EXPECT_EQ((n % 2 ? b : a).waitFor("thandi"), expected);
    }
    clock.now += 60s;
    ASSERT_EQ(a.waitFor("thandi"), 0ms);
    a.succeeded("thandi");
    EXPECT_EQ(b.waitFor("thandi"), 0ms) << "a success ends the run everywhere";
    b.abandoned("thandi");

    int letIn = 0;
    for (int i = 0; i < 20; ++i)
        letIn += (i % 2 ? a : b).waitFor("mandla") == 0ms;
    EXPECT_EQ(letIn, 5) << "a burst over two processes gets no more through than on one";

    EXPECT_GT(a.size(), 0u);
    clock.now += 61min;
    a.forgetIdle();
    EXPECT_EQ(b.size(), 0u) << "rows idle for an hour are removed";
}
