#pragma once
// Logged-in sessions and the brake on password guessing. A session is a
// random bearer token (256 bits from libsodium) standing for one user; it ends
// at logout or after an idle time. Both tables live in memory: a server
// restart ends every session and the clients log in again.
#include "Records.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantorly::server {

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

class SessionTable {
public:
    explicit SessionTable(std::chrono::seconds idle, ClockFn clock = SteadyClock::now);

    struct Opened {
        std::string token;
        std::chrono::seconds idle;
    };
    Opened open(SessionUser user);
    // The session's user, its idle time restarted; nothing for an unknown or
    // expired token (an expired one is forgotten).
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

    std::size_t size() const;

private:
    struct Entry {
        SessionUser user;
        SteadyClock::time_point lastUse;
        std::optional<SteadyClock::time_point> confirmed;
    };
    struct Ended {
        EndReason reason;
        SteadyClock::time_point at;
    };
    void dropExpired(SteadyClock::time_point now);
    // Ends the sessions of user `id` (lock held), remembering why.
    void endSessionsOf(TID id, EndReason reason);

    mutable std::mutex mutex_;
    std::chrono::seconds idle_;
    ClockFn clock_;
    std::unordered_map<std::string, Entry> sessions_;
    std::unordered_map<std::string, Ended> ended_;
    SteadyClock::time_point lastSweep_{};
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

    explicit LoginThrottle(ClockFn clock = SteadyClock::now);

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

private:
    struct Entry {
        int run = 0;      // failures since the last success
        int underWay = 0; // attempts let in and not yet reported
        SteadyClock::time_point lastAttempt{};
        SteadyClock::time_point lastFailure{};
        SteadyClock::time_point notBefore{};
    };
    // The wait after a run of n failures.
    static std::chrono::seconds waitAfter(int n);
    // The table's key of a name: a hash of the folded name, the same size
    // whatever the name's length.
    static std::string keyOf(std::string_view userName);
    // Drops the names idle for Forget, at most once a minute.
    void sweep(SteadyClock::time_point now);

    std::mutex mutex_;
    ClockFn clock_;
    std::unordered_map<std::string, Entry> names_;
    SteadyClock::time_point lastSweep_{};
};

// 32 random bytes from libsodium as 64 lower-case hex characters.
std::string newSessionToken();

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string_view bearerToken(std::string_view authorization);

} // namespace vantorly::server
