#pragma once
// Logged-in sessions and the brake on password guessing. A session is a
// random bearer token (256 bits from libsodium) standing for one user; it ends
// at logout or after an idle time. Both are kept by the storage engine (the
// tables of SessionRows.h), so every server process on one database knows
// every session and every name's wait, and a restart keeps them; a process
// only keeps a short cache of the sessions it has checked.
#include "Records.h"
#include "SessionRows.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vantorly::server {

class Store;

using SteadyClock = std::chrono::steady_clock;
using ClockFn = std::function<SteadyClock::time_point()>;

struct AuthSettings {
    // False: every call is answered without a session, as a framework client
    // expects (--no-auth, for a trusted network).
    bool required = true;
    // A session not used for this long ends.
    std::chrono::seconds idle{std::chrono::hours(12)};
};

// Who a session stands for, as the user table held it at login (or at the
// last change of that user).
struct SessionUser {
    TID id = 0;
    std::string userName;
    std::string name;
    std::string surname;
    std::string role;
};

// The sessions, in the store's table. A token is never stored: its row is
// found by the SHA-256 of its 32 bytes. Each process keeps the sessions it
// has checked for at most CacheAge, so a call does not always read the
// database: a logout, or a change of the user, made on another process is
// seen within that age. The last use is written back when the stored one is
// older than a tenth of the idle time or a minute, whichever is shorter, so
// that every process ends an idle session on time (within that tenth).
// Expired rows are removed by sweep(), which a thread of the table runs in
// the background.
class SessionTable {
public:
    static constexpr std::chrono::seconds CacheAge{5};

    // `sweepEvery` zero: no background sweep (tests call sweep()).
    SessionTable(Store& store, std::chrono::seconds idle, ClockFn clock = SteadyClock::now,
                 std::chrono::milliseconds sweepEvery = std::chrono::milliseconds(0));
    ~SessionTable();
    SessionTable(const SessionTable&) = delete;
    SessionTable& operator=(const SessionTable&) = delete;

    struct Opened {
        std::string token;
        std::chrono::seconds idle;
    };
    Opened open(SessionUser user);
    // The session's user (with the user's names and role as they stand),
    // its idle time restarted; nothing for an unknown, ended or expired token.
    std::optional<SessionUser> use(std::string_view token);
    void close(std::string_view token);

    // After a user record changed: every session of that user takes the new
    // names and role; an inactive user's sessions end.
    void userChanged(const TOrmUser& user);
    void userDeleted(TID id);
    // After a password change: the user's sessions end, except `keep` (the
    // one that made the change).
    void passwordChanged(TID id, std::string_view keep);

    // Why a token that use() no longer knows stopped working, while the
    // server remembers it (for the idle time): its user was deactivated or
    // deleted. Anything else (expired, logged out, never valid): None.
    enum class EndReason { None, Deactivated, Deleted };
    EndReason endReason(std::string_view token) const;

    // The session's user typed the current password again (a confirmation);
    // confirmedWithin tells whether the last one is at most `span` old.
    void confirm(std::string_view token);
    bool confirmedWithin(std::string_view token, std::chrono::seconds span) const;

    // The rows stored (sessions not yet swept, ended ones kept for their reason).
    std::size_t size() const;
    // Removes the rows whose time ran out; answers how many.
    std::size_t sweep();
    // How old the stored last use may grow before a use writes it again.
    static std::chrono::milliseconds writeEvery(std::chrono::seconds idle);

private:
    struct Cached {
        SessionUser user;
        SteadyClock::time_point fetched;
        std::int64_t lastUse = 0;    // the latest use this process knows of (ms)
        std::int64_t storedUse = 0;  // the last use the table holds (ms)
        std::int64_t idleMs = 0;
    };
    std::int64_t nowMs() const;
    // The token's row key; empty for a text that is no token.
    static std::string hashOf(std::string_view token);
    std::optional<StoredSession> stored(const std::string& hash) const;
    void forgetCachedOf(TID user, const std::string& keepHash = {});
    void sweepLoop(std::chrono::milliseconds every);

    Store& store_;
    std::chrono::seconds idle_;
    ClockFn clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Cached> cache_;

    std::mutex sweepMutex_;
    std::condition_variable sweepWake_;
    bool stopping_ = false;
    std::thread sweeper_;
};

// The brake on password guessing, per user name (ASCII case folded). A
// name's run is its failed attempts since its last success: the first five
// are free; after the fifth the next attempt waits 1 s from that failure,
// and each further failure doubles the wait up to MaxWait. So however a
// guesser spreads the attempts, a name gets at most one guess per MaxWait
// once its run passed eleven failures. The run lasts until a success or until
// the name has seen no attempt for an hour (Forget). There is never a
// lock-out: the owner's right password is taken as soon as the wait is over.
//
// One attempt, wherever a password is checked for a name (a login, the
// confirmation of the own password):
//
//     if (auto wait = throttle.waitFor(name); wait.count() > 0)
//         refuse the attempt, "try again in <wait>", without a check;
//     check the password, then report exactly one of
//     throttle.failed(name), throttle.succeeded(name), or
//     throttle.abandoned(name) when no password was checked after all
//     (the checks were busy, an error).
//
// waitFor() lets the attempt in and counts it as under way: attempts under
// way count toward the run as if they had failed, so a burst of attempts at
// once gets no more through than the same attempts one after another.
class LoginThrottle {
public:
    static constexpr int FreeFailures = 5;
    static constexpr std::chrono::seconds FirstWait{1};
    static constexpr std::chrono::seconds MaxWait{60};
    static constexpr std::chrono::hours Forget{1};

    // With a store, the names' runs are kept in its table, so attempts
    // spread over several processes (or a restart) count as one run.
    explicit LoginThrottle(ClockFn clock = SteadyClock::now, Store* store = nullptr);

    // Zero: the attempt may go ahead and is now under way. Otherwise how
    // long an attempt for this name must still wait (nothing is counted).
    std::chrono::milliseconds waitFor(std::string_view userName);
    // The attempt failed; answers the name's run, this failure included.
    // Counts a failure also when waitFor() was not asked.
    int failed(std::string_view userName);
    // The attempt succeeded: the name's run is over.
    void succeeded(std::string_view userName);
    // The attempt checked no password: it counts as if it had not been made.
    void abandoned(std::string_view userName);

    // Names with a run or an attempt under way.
    std::size_t size();
    // Drops the names idle for Forget (run by the session table's sweeper
    // when the names are stored; in memory at most once a minute by itself).
    void forgetIdle();

private:
    // The wait after a run of n failures.
    static std::chrono::seconds waitAfter(int n);
    // The table's key of a name: a hash of the folded name, the same size
    // whatever the name's length.
    static std::string keyOf(std::string_view userName);
    enum class Keep { Unchanged, Changed, Remove };
    // Runs `f` on the name's row, in one step however many processes share
    // the rows; the row is then kept as it was, written, or removed.
    void change(const std::string& key, const std::function<Keep(BrakeRow&)>& f);
    std::int64_t nowMs() const;

    std::mutex mutex_;
    ClockFn clock_;
    Store* store_;
    std::unordered_map<std::string, BrakeRow> names_; // without a store
    std::int64_t lastSweep_ = 0;
};

// 32 random bytes from libsodium as 64 lower-case hex characters.
std::string newSessionToken();

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string_view bearerToken(std::string_view authorization);

} // namespace vantorly::server
