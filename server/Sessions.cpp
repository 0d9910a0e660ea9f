#include "Sessions.h"

#include <sodium.h>

#include <algorithm>

namespace vantorly::server {

namespace {

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Expired sessions and forgotten throttle entries are swept at most this often.
constexpr std::chrono::seconds SweepEvery{60};

} // namespace

std::string newSessionToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(64);
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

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
    sessions_[token] = Entry{std::move(user), now, std::nullopt};
    return {std::move(token), idle_};
}

std::optional<SessionUser> SessionTable::use(std::string_view token) {
    if (token.empty()) return std::nullopt;
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    auto it = sessions_.find(std::string(token));
    if (it == sessions_.end()) return std::nullopt;
    if (now - it->second.lastUse >= idle_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = now;
    return it->second.user;
}

void SessionTable::close(std::string_view token) {
    std::lock_guard lock(mutex_);
    sessions_.erase(std::string(token));
}

void SessionTable::userChanged(const TOrmUser& user) {
    std::lock_guard lock(mutex_);
    if (!user.IsActive) return endSessionsOf(user.ID, EndReason::Deactivated);
    for (auto& [token, e] : sessions_) {
        if (e.user.id != user.ID) continue;
        e.user.userName = user.UserName;
        e.user.name = user.Name;
        e.user.surname = user.Surname;
        e.user.role = user.Role;
    }
}

void SessionTable::userDeleted(TID id) {
    std::lock_guard lock(mutex_);
    endSessionsOf(id, EndReason::Deleted);
}

void SessionTable::endSessionsOf(TID id, EndReason reason) {
    const auto now = clock_();
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.user.id != id) {
            ++it;
            continue;
        }
        ended_[it->first] = Ended{reason, now};
        it = sessions_.erase(it);
    }
}

void SessionTable::passwordChanged(TID id, std::string_view keep) {
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& kv) { return kv.second.user.id == id && kv.first != keep; });
}

SessionTable::EndReason SessionTable::endReason(std::string_view token) const {
    if (token.empty()) return EndReason::None;
    std::lock_guard lock(mutex_);
    auto it = ended_.find(std::string(token));
    if (it == ended_.end() || clock_() - it->second.at >= idle_) return EndReason::None;
    return it->second.reason;
}

void SessionTable::confirm(std::string_view token) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(std::string(token)); it != sessions_.end()) it->second.confirmed = now;
}

bool SessionTable::confirmedWithin(std::string_view token, std::chrono::seconds span) const {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(std::string(token));
    return it != sessions_.end() && it->second.confirmed && now - *it->second.confirmed <= span;
}

std::size_t SessionTable::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

void SessionTable::dropExpired(SteadyClock::time_point now) {
    if (now - lastSweep_ < SweepEvery) return;
    lastSweep_ = now;
    std::erase_if(sessions_, [&](const auto& kv) { return now - kv.second.lastUse >= idle_; });
    std::erase_if(ended_, [&](const auto& kv) { return now - kv.second.at >= idle_; });
}

// ---- throttle ----------------------------------------------------------------

LoginThrottle::LoginThrottle(ClockFn clock) : clock_(std::move(clock)) {}

std::chrono::seconds LoginThrottle::waitAfter(int n) {
    if (n < FreeFailures) return std::chrono::seconds(0);
    return std::min<std::chrono::seconds>(FirstWait * (1 << std::min(n - FreeFailures, 16)), MaxWait);
}

std::string LoginThrottle::keyOf(std::string_view userName) {
    const std::string name = folded(userName);
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                       nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

std::chrono::milliseconds LoginThrottle::waitFor(std::string_view userName) {
    const auto now = clock_();
    const std::string key = keyOf(userName);
    std::lock_guard lock(mutex_);
    sweep(now);
    Entry& e = names_[key];
    // An hour without an attempt ends the run (an attempt still under way
    // after an hour was lost without a report).
    if (now - e.lastAttempt >= Forget) e = Entry{};
    // Rounded up, so a client that waits exactly this long is let through.
    if (e.notBefore > now) return std::chrono::ceil<std::chrono::milliseconds>(e.notBefore - now);
    ++e.underWay;
    e.lastAttempt = now;
    // Held for this attempt as if it had failed now: another one at the same
    // time waits as it would after that failure.
    e.notBefore = std::max(e.notBefore, now + waitAfter(e.run + e.underWay));
    return std::chrono::milliseconds(0);
}

int LoginThrottle::failed(std::string_view userName) {
    const auto now = clock_();
    const std::string key = keyOf(userName);
    std::lock_guard lock(mutex_);
    sweep(now);
    Entry& e = names_[key];
    if (e.underWay > 0) --e.underWay;
    ++e.run;
    e.lastAttempt = e.lastFailure = now;
    // The wait runs from the failure (the check itself took a while).
    e.notBefore = std::max(e.notBefore, now + waitAfter(e.run + e.underWay));
    return e.run;
}

void LoginThrottle::succeeded(std::string_view userName) {
    const std::string key = keyOf(userName);
    std::lock_guard lock(mutex_);
    names_.erase(key);
}

void LoginThrottle::abandoned(std::string_view userName) {
    const std::string key = keyOf(userName);
    std::lock_guard lock(mutex_);
    auto it = names_.find(key);
    if (it == names_.end()) return;
    Entry& e = it->second;
    if (e.underWay > 0) --e.underWay;
    if (e.run == 0 && e.underWay == 0) {
        names_.erase(it);
        return;
    }
    // What was held for this attempt is given back: the wait is the one the
    // failures and the other attempts under way make.
    const int counted = e.run + e.underWay;
    e.notBefore = counted < FreeFailures ? SteadyClock::time_point{}
                                         : (e.run > 0 ? e.lastFailure : e.lastAttempt) + waitAfter(counted);
}

std::size_t LoginThrottle::size() {
    std::lock_guard lock(mutex_);
    return names_.size();
}

void LoginThrottle::sweep(SteadyClock::time_point now) {
    if (now - lastSweep_ < SweepEvery) return;
    lastSweep_ = now;
    std::erase_if(names_, [&](const auto& kv) {
        const Entry& e = kv.second;
        return (e.run == 0 && e.underWay == 0) || now - e.lastAttempt >= Forget;
    });
}

} // namespace vantorly::server
