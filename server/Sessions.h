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

    std::size_t size() const;

private:
    struct Entry {
        SessionUser user;
        SteadyClock::time_point lastUse;
    };
    void dropExpired(SteadyClock::time_point now);

    mutable std::mutex mutex_;
    std::chrono::seconds idle_;
    ClockFn clock_;
    std::unordered_map<std::string, Entry> sessions_;
    SteadyClock::time_point lastSweep_{};
};

// Failed logins per user name (ASCII case folded): five failures within a
// minute make the next attempt wait 1 s, each further failure doubles the
// wait up to a minute. There is never a lock-out: the owner's right password
// is accepted as soon as the wait is over. A success forgets the name.
class LoginThrottle {
public:
    static constexpr int FreeFailures = 5;
    static constexpr std::chrono::seconds Window{60};
    static constexpr std::chrono::seconds MaxWait{60};

    explicit LoginThrottle(ClockFn clock = SteadyClock::now);

    // How long an attempt for this name must still wait; zero: go ahead.
    std::chrono::milliseconds waitFor(std::string_view userName);
    // Records a failure; answers the failures within the window.
    int failed(std::string_view userName);
    void succeeded(std::string_view userName);

private:
    struct Entry {
        std::vector<SteadyClock::time_point> recent; // within the window
        int streak = 0;                              // failures since the last success
        SteadyClock::time_point notBefore{};
    };
    void sweep(SteadyClock::time_point now);

    std::mutex mutex_;
    ClockFn clock_;
    std::unordered_map<std::string, Entry> names_;
};

// 32 random bytes from libsodium as 64 lower-case hex characters.
std::string newSessionToken();

// The token of an "Authorization: Bearer <token>" header, or empty.
std::string_view bearerToken(std::string_view authorization);

} // namespace vantorly::server
