/*
 * Keeps login sessions and slows down repeated failed logins, both in memory. open() stores a user
 * under a random token, bearerToken() takes that token out of a request header, and use() turns it
 * back into the user while extending the session. LoginThrottle is asked with waitFor() before a
 * password check and told the result by failed() or succeeded(). Each table has its own mutex.
 */
#include "Sessions.h"

#include <sodium.h>

#include <algorithm>

namespace vantorly::server {

namespace {

// Folds ASCII letters only; other bytes, such as those of UTF-8 umlauts, stay as they are.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Expired sessions and stale throttle entries are swept at most this often.
constexpr std::chrono::seconds SweepEvery{60};
// Throttle entries kept before the table is swept on every failure.
constexpr std::size_t ThrottleSweepSize = 10000;

} // namespace

std::string newSessionToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(64);
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 becomes "a7", so 32 bytes give 64 characters.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

// The result is a view into the caller's header text and must not outlive it. "Bearer  abc " gives
// "abc"; another scheme or a missing token gives an empty view, which use() refuses.
std::string_view bearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() <= scheme.size() || folded(authorization.substr(0, scheme.size())) != scheme)
        return {};
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ')
        token.remove_suffix(1);
    return token;
}

// ---- sessions ----------------------------------------------------------------

SessionTable::SessionTable(std::chrono::seconds idle, ClockFn clock)
    : idle_(idle), clock_(std::move(clock)) {}

SessionTable::Opened SessionTable::open(SessionUser user) {
    std::string token = newSessionToken();
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    // The token is copied as the key here, before the return moves it away.
    sessions_[token] = Entry{std::move(user), now};
    return {std::move(token), idle_};
}

std::optional<SessionUser> SessionTable::use(std::string_view token) {
    if (token.empty()) return std::nullopt;
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    auto it = sessions_.find(std::string(token));
    if (it == sessions_.end()) return std::nullopt;
    // The sweep runs at most once a minute, so an expired session can still be in the table; this
    // check refuses it on time.
    if (now - it->second.lastUse >= idle_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = now;
    // Returns a copy, so a later userChanged() does not alter what a running call holds.
    return it->second.user;
}

void SessionTable::close(std::string_view token) {
    std::lock_guard lock(mutex_);
    sessions_.erase(std::string(token));
}

void SessionTable::userChanged(const TOrmUser& user) {
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.user.id != user.ID) {
            ++it;
        } else if (!user.IsActive) {
            it = sessions_.erase(it);
        } else {
            // Updated in place, so a new role counts from the next use() without a new login;
            // lastUse is left alone.
            SessionUser& u = it->second.user;
            u.userName = user.UserName;
            u.name = user.Name;
            u.surname = user.Surname;
            u.role = user.Role;
            ++it;
        }
    }
}

void SessionTable::userDeleted(TID id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [id](const auto& kv) { return kv.second.user.id == id; });
}

std::size_t SessionTable::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

// The caller must hold mutex_.
void SessionTable::dropExpired(SteadyClock::time_point now) {
    if (now - lastSweep_ < SweepEvery) return;
    lastSweep_ = now;
    std::erase_if(sessions_, [&](const auto& kv) { return now - kv.second.lastUse >= idle_; });
}

// ---- throttle ----------------------------------------------------------------

LoginThrottle::LoginThrottle(ClockFn clock) : clock_(std::move(clock)) {}

std::chrono::milliseconds LoginThrottle::waitFor(std::string_view userName) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    auto it = names_.find(folded(userName));
    if (it == names_.end() || it->second.notBefore <= now) return std::chrono::milliseconds(0);
    // Rounded up, so a client that waits exactly this long is let through.
    return std::chrono::ceil<std::chrono::milliseconds>(it->second.notBefore - now);
}

int LoginThrottle::failed(std::string_view userName) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    // Swept before the reference below is taken, since erasing could remove the entry it points
    // to.
    if (names_.size() >= ThrottleSweepSize) sweep(now);
    Entry& e = names_[folded(userName)];
    std::erase_if(e.recent, [&](SteadyClock::time_point t) { return now - t >= Window; });
    e.recent.push_back(now);
    ++e.streak;
    if (int(e.recent.size()) >= FreeFailures) {
        // Never negative: streak and recent grow together, but only recent loses old failures.
        // Waits run 1, 2, 4 seconds and so on up to 64, cut at MaxWait.
        const int doublings = std::min(e.streak - FreeFailures, 6);
        const auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(1 << doublings), MaxWait);
        e.notBefore = now + wait;
    }
    return int(e.recent.size());
}

void LoginThrottle::succeeded(std::string_view userName) {
    std::lock_guard lock(mutex_);
    names_.erase(folded(userName));
}

void LoginThrottle::sweep(SteadyClock::time_point now) {
    std::erase_if(names_, [&](const auto& kv) {
        const Entry& e = kv.second;
        // The newest failure is at the back, so one comparison covers them all. Dropping the entry
        // also forgets its streak.
        return e.notBefore <= now && (e.recent.empty() || now - e.recent.back() >= Window);
    });
}

} // namespace vantorly::server
