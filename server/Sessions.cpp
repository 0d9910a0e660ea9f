/*
 * Issues and checks bearer tokens and slows repeated wrong passwords. A token from open() is
 * hashed, and the later calls find its row by that hash; use() answers from a per-process cache
 * while the entry is fresh and otherwise from the store, whose row decides. The password side
 * passes waitFor(), failed(), succeeded() and abandoned() through change(), which edits one name's
 * row either in a store transaction or in a map. Both classes read time as the given clock plus
 * one process-wide offset, and neither holds its mutex_ during a store call.
 */
#include "Sessions.h"

#include "Store.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace vantorly::server {

namespace {

// Folds only A to Z, whatever the locale; bytes of non-ASCII letters pass unchanged, so names
// differing in the case of such letters stay different names.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Forgotten throttle entries in memory are swept at most this often.
constexpr std::chrono::seconds SweepEvery{60};

// A steady clock counts from an arbitrary start, so this number means nothing to another process
// until wallOffsetMs() is added.
std::int64_t msOf(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// What turns the process's steady clock into wall-clock milliseconds, the
// times every process on the database compares: measured once per process,
// so every table of the process (and a test's clock) keeps the same.
std::int64_t wallOffsetMs() {
    // A static local is initialised once even when several threads arrive together. Later steps of
    // the system clock are not followed, so stored times never jump within one process.
    static const std::int64_t offset =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() -
        msOf(SteadyClock::now());
    return offset;
}

// These numbers are written into session rows as the end reason, and 0 there means not ended.
// Renumbering them would change the meaning of rows already stored.
constexpr int EndedDeactivated = 1, EndedDeleted = 2;

void logLine(const std::string& text) {
    const std::string line = "vantorly-server: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string newSessionToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(64);
    for (unsigned char b : bytes) {
        // The high half of the byte goes first: 0xAF becomes "af". hashOf() reads the pairs back
        // in the same order.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    // sodium_memzero is not optimised away, as a plain memset on a dying buffer may be.
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

// The result is a view into the caller's header text and lives no longer than that text. The
// scheme matches in any case; a bare "Bearer " gives an empty view.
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

SessionTable::SessionTable(Store& store, std::chrono::seconds idle, ClockFn clock,
                           std::chrono::milliseconds sweepEvery)
    : store_(store), idle_(idle), clock_(std::move(clock)) {
    if (sweepEvery.count() > 0) sweeper_ = std::thread([this, sweepEvery] { sweepLoop(sweepEvery); });
}

SessionTable::~SessionTable() {
    {
        // The flag changes under the mutex the sweeper waits with; otherwise the notify could fall
        // between its test of the flag and its sleep, and the join would last a whole interval.
        std::lock_guard lock(sweepMutex_);
        stopping_ = true;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
}

std::int64_t SessionTable::nowMs() const { return msOf(clock_()) + wallOffsetMs(); }

// For example, an idle time of 12 hours gives a tenth of 72 minutes, so the minute wins; an idle
// time of 5 minutes gives 30 seconds.
std::chrono::milliseconds SessionTable::writeEvery(std::chrono::seconds idle) {
    return std::min<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(idle) / 10,
                                               std::chrono::minutes(1));
}

// Exactly 64 hex digits are accepted, and the hash is taken of the decoded 32 bytes, not of the
// text. Upper-case and lower-case spellings of a token therefore reach the same row. Callers test
// for the empty result before they go to the store.
std::string SessionTable::hashOf(std::string_view token) {
    unsigned char bytes[32];
    std::size_t length = 0;
    if (token.size() != 64 ||
        sodium_hex2bin(bytes, sizeof bytes, token.data(), token.size(), nullptr, &length, nullptr) != 0 ||
        length != sizeof bytes)
        return {};
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

std::optional<StoredSession> SessionTable::stored(const std::string& hash) const {
    return store_.read([&](Tx& tx) { return tx.sessionByHash(hash); });
}

SessionTable::Opened SessionTable::open(SessionUser user) {
    std::string token = newSessionToken();
    StoredSession s;
    s.tokenHash = hashOf(token);
    s.userId = user.id;
    s.userName = user.userName;
    s.name = user.name;
    s.surname = user.surname;
    s.role = user.role;
    s.created = s.lastUsed = nowMs();
    s.idleSeconds = idle_.count();
    // Row times are in milliseconds while idleSeconds is in seconds: 12 hours is 43200 s, so
    // expires lies 43200000 ms after the last use.
    s.expires = s.lastUsed + s.idleSeconds * 1000;
    store_.write([&](Tx& tx) {
        tx.putSession(s);
        return true;
    });
    // The row is written before the entry is cached, so a write that throws leaves no cached
    // session without a row.
    std::lock_guard lock(mutex_);
    cache_[s.tokenHash] = Cached{std::move(user), clock_(), s.lastUsed, s.lastUsed, s.idleSeconds * 1000};
    return {std::move(token), idle_};
}

std::optional<SessionUser> SessionTable::use(std::string_view token) {
    const std::string hash = hashOf(token);
    if (hash.empty()) return std::nullopt;
    const auto now = clock_();
    const std::int64_t ms = msOf(now) + wallOffsetMs();
    std::int64_t knownUse = 0;
    {
        std::unique_lock lock(mutex_);
        if (auto it = cache_.find(hash); it != cache_.end()) {
            Cached& c = it->second;
            // Kept for the idle check below, after the entry is erased: this process may know of a
            // later use than the table, since not every use is written back.
            knownUse = c.lastUse;
            // Both conditions must hold: the entry was fetched less than CacheAge ago, and the
            // session is not idle by its latest known use.
            if (now - c.fetched < CacheAge && ms - c.lastUse < c.idleMs) {
                c.lastUse = std::max(c.lastUse, ms);
                const bool write = ms - c.storedUse >= writeEvery(std::chrono::seconds(c.idleMs / 1000)).count();
                // Marked as stored while the lock is still held, so a second call at the same
                // moment does not write the same use again.
                if (write) c.storedUse = ms;
                // Copied before unlocking, because another thread may erase the entry and leave c
                // dangling once the lock is released.
                SessionUser user = c.user;
                lock.unlock();
                if (write)
                    store_.write([&](Tx& tx) {
                        tx.touchSession(hash, ms);
                        return true;
                    });
                return user;
            }
            // Too old to trust, or idle by what this process knows: the
            // table tells (another process may have used it since).
            cache_.erase(it);
        }
    }
    const std::optional<StoredSession> s = stored(hash);
    if (!s || s->ended != 0) return std::nullopt;
    if (!s->userExists || !s->userActive) {
        // The user went without this process hearing of it: the session
        // ends for that reason, and stays ended should the user come back.
        const int reason = s->userExists ? EndedDeactivated : EndedDeleted;
        store_.write([&](Tx& tx) {
            tx.endSessionsOf(s->userId, reason, ms);
            return true;
        });
        return std::nullopt;
    }
    const std::int64_t idleMs = s->idleSeconds * 1000;
    // The later of the two uses counts. With an idle time of 300 s, a stored use 310 s old and a
    // known one 290 s old, the session goes on.
    if (ms - std::max(s->lastUsed, knownUse) >= idleMs) return std::nullopt; // the sweep removes it
    SessionUser user{s->userId, s->currentUserName, s->currentName, s->currentSurname, s->currentRole};
    const bool write = ms - s->lastUsed >= writeEvery(std::chrono::seconds(s->idleSeconds)).count();
    if (write)
        store_.write([&](Tx& tx) {
            tx.touchSession(hash, ms);
            return true;
        });
    std::lock_guard lock(mutex_);
    // The age counts from now, taken before the row was read, so the entry never passes for
    // fresher than its data. storedUse takes ms only if the use was written; otherwise it keeps
    // the table's value, so the next write falls due on time.
    cache_[hash] = Cached{user, now, ms, write ? ms : s->lastUsed, idleMs};
    return user;
}

void SessionTable::close(std::string_view token) {
    const std::string hash = hashOf(token);
    if (hash.empty()) return;
    {
        // Without this, use() in this process would go on accepting the token until the entry
        // reached CacheAge.
        std::lock_guard lock(mutex_);
        cache_.erase(hash);
    }
    store_.write([&](Tx& tx) {
        tx.removeSession(hash);
        return true;
    });
}

void SessionTable::forgetCachedOf(TID user, const std::string& keepHash) {
    std::lock_guard lock(mutex_);
    std::erase_if(cache_, [&](const auto& kv) { return kv.second.user.id == user && kv.first != keepHash; });
}

void SessionTable::userChanged(const TOrmUser& user) {
    // Entries are dropped rather than edited: the next use() reads the current names and role from
    // the table.
    forgetCachedOf(user.ID);
    const std::int64_t ms = nowMs();
    store_.write([&](Tx& tx) {
        if (!user.IsActive)
            tx.endSessionsOf(user.ID, EndedDeactivated, ms);
        else
            tx.renameSessionsOf(user);
        return true;
    });
}

void SessionTable::userDeleted(TID id) {
    forgetCachedOf(id);
    const std::int64_t ms = nowMs();
    store_.write([&](Tx& tx) {
        tx.endSessionsOf(id, EndedDeleted, ms);
        return true;
    });
}

void SessionTable::passwordChanged(TID id, std::string_view keep) {
    const std::string keepHash = hashOf(keep);
    forgetCachedOf(id, keepHash);
    store_.write([&](Tx& tx) {
        tx.removeSessionsOf(id, keepHash);
        return true;
    });
}

SessionTable::EndReason SessionTable::endReason(std::string_view token) const {
    const std::string hash = hashOf(token);
    if (hash.empty()) return EndReason::None;
    const std::optional<StoredSession> s = stored(hash);
    if (!s || nowMs() >= s->expires) return EndReason::None;
    // A reason stored in the row wins over the user's present state, so a session ended by
    // deactivation still says so after the user is deleted. The user's state decides only for a
    // row not yet marked.
    const int reason = s->ended != 0 ? s->ended
                       : !s->userExists ? EndedDeleted
                       : !s->userActive ? EndedDeactivated
                                        : 0;
    return reason == EndedDeactivated ? EndReason::Deactivated
           : reason == EndedDeleted   ? EndReason::Deleted
                                      : EndReason::None;
}

void SessionTable::confirm(std::string_view token) {
    const std::string hash = hashOf(token);
    if (hash.empty()) return;
    const std::int64_t ms = nowMs();
    store_.write([&](Tx& tx) {
        tx.confirmSession(hash, ms);
        return true;
    });
}

bool SessionTable::confirmedWithin(std::string_view token, std::chrono::seconds span) const {
    const std::string hash = hashOf(token);
    if (hash.empty()) return false;
    // Read from the table: the confirmation may have been made on another process.
    const std::optional<StoredSession> s = stored(hash);
    // The limit is inclusive: with a span of 300 s, a confirmation 300000 ms old still counts and
    // one of 300001 ms does not. A confirmed time of 0 means there was none.
    return s && s->ended == 0 && s->confirmed > 0 && nowMs() - s->confirmed <= span.count() * 1000;
}

std::size_t SessionTable::size() const {
    return store_.read([](Tx& tx) { return tx.sessionCount(); });
}

std::size_t SessionTable::sweep() {
    const auto now = clock_();
    {
        std::lock_guard lock(mutex_);
        // use() would refuse these entries anyway, so this only frees memory. Their lastUse goes
        // with them, and the next use() measures idleness from the stored use alone.
        std::erase_if(cache_, [&](const auto& kv) { return now - kv.second.fetched >= CacheAge; });
    }
    const std::int64_t ms = msOf(now) + wallOffsetMs();
    std::size_t removed = 0;
    store_.write([&](Tx& tx) {
        removed = tx.removeExpiredSessions(ms);
        return true;
    });
    return removed;
}

void SessionTable::sweepLoop(std::chrono::milliseconds every) {
    std::unique_lock lock(sweepMutex_);
    while (!sweepWake_.wait_for(lock, every, [&] { return stopping_; })) {
        // Released during the sweep so the destructor can set stopping_ meanwhile; it must be held
        // again before the next wait_for.
        lock.unlock();
        // An exception leaving a thread's function ends the whole process. Here a failed sweep is
        // logged and tried again after the next interval.
        try {
            sweep();
        } catch (const std::exception& e) {
            logLine(std::string("removing expired sessions failed: ") + e.what());
        }
        lock.lock();
    }
}

// ---- throttle ----------------------------------------------------------------

LoginThrottle::LoginThrottle(ClockFn clock, Store* store)
    : clock_(std::move(clock)), store_(store) {}

std::int64_t LoginThrottle::nowMs() const { return msOf(clock_()) + wallOffsetMs(); }

std::chrono::seconds LoginThrottle::waitAfter(int n) {
    if (n < FreeFailures) return std::chrono::seconds(0);
    // Five failures give 1 s, six 2 s, ten 32 s; eleven would give 64 s and are cut to 60. Capping
    // the shift at 16 keeps a long run from overflowing the int.
    return std::min<std::chrono::seconds>(FirstWait * (1 << std::min(n - FreeFailures, 16)), MaxWait);
}

std::string LoginThrottle::keyOf(std::string_view userName) {
    const std::string name = folded(userName);
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                       nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

// Without a store, f runs while mutex_ is held, so it must not call change(), size() or
// forgetIdle(), which would lock it again.
void LoginThrottle::change(const std::string& key, const std::function<Keep(BrakeRow&)>& f) {
    if (store_) {
        store_->write([&](Tx& tx) {
            BrakeRow row = tx.brakeRow(key);
            switch (f(row)) {
            case Keep::Unchanged:
                break;
            case Keep::Changed:
                tx.putBrakeRow(row);
                break;
            case Keep::Remove:
                tx.removeBrakeRow(key);
                break;
            }
            return true;
        });
        // Names idle for an hour go, at most once a minute, in a step of
        // their own (not holding this name's row while other rows are taken).
        const std::int64_t now = nowMs();
        {
            std::lock_guard lock(mutex_);
            if (now - lastSweep_ < std::chrono::milliseconds(SweepEvery).count()) return;
            lastSweep_ = now;
        }
        forgetIdle();
        return;
    }
    std::lock_guard lock(mutex_);
    const std::int64_t now = nowMs();
    if (now - lastSweep_ >= std::chrono::milliseconds(SweepEvery).count()) {
        lastSweep_ = now;
        const std::int64_t forget = std::chrono::milliseconds(Forget).count();
        // Done in place because forgetIdle() would lock mutex_ a second time. It comes before the
        // find below, since erasing could invalidate the iterator.
        std::erase_if(names_, [&](const auto& kv) {
            const BrakeRow& e = kv.second;
            return (e.run == 0 && e.underWay == 0) || now - e.lastAttempt >= forget;
        });
    }
    auto it = names_.find(key);
    const bool had = it != names_.end();
    BrakeRow row = had ? it->second : BrakeRow{key};
    switch (f(row)) {
    case Keep::Unchanged:
        break;
    case Keep::Changed:
        names_[key] = row;
        break;
    case Keep::Remove:
        if (had) names_.erase(it);
        break;
    }
}

std::chrono::milliseconds LoginThrottle::waitFor(std::string_view userName) {
    const std::int64_t now = nowMs();
    std::int64_t wait = 0;
    change(keyOf(userName), [&](BrakeRow& e) {
        // An hour without an attempt ends the run (an attempt still under way
        // after an hour was lost without a report).
        if (now - e.lastAttempt >= std::chrono::milliseconds(Forget).count()) e = BrakeRow{e.nameKey};
        // The wait as it stands, so a client that waits exactly this long is let through.
        if (e.notBefore > now) {
            // A refused attempt leaves the row untouched, so asking again neither lengthens the
            // wait nor renews the hour.
            wait = e.notBefore - now;
            return Keep::Unchanged;
        }
        // Counted before the wait is computed. Of six attempts at one moment on a new name, the
        // first four add no wait, the fifth makes the count 5 and sets notBefore 1 s ahead, and
        // the sixth is told to wait 1000 ms.
        ++e.underWay;
        e.lastAttempt = now;
        // Held for this attempt as if it had failed now: another one at the same
        // time waits as it would after that failure.
        e.notBefore = std::max<std::int64_t>(
            e.notBefore, now + std::chrono::milliseconds(waitAfter(e.run + e.underWay)).count());
        return Keep::Changed;
    });
    return std::chrono::milliseconds(wait);
}

int LoginThrottle::failed(std::string_view userName) {
    const std::int64_t now = nowMs();
    int run = 0;
    change(keyOf(userName), [&](BrakeRow& e) {
        // The attempt moves from underWay to run, so their sum, and with it the length of the
        // wait, stays the same. The guard keeps the count from going negative when no attempt was
        // counted, or when a success removed the row meanwhile.
        if (e.underWay > 0) --e.underWay;
        ++e.run;
        e.lastAttempt = e.lastFailure = now;
        // The wait runs from the failure (the check itself took a while).
        e.notBefore = std::max<std::int64_t>(
            e.notBefore, now + std::chrono::milliseconds(waitAfter(e.run + e.underWay)).count());
        run = e.run;
        return Keep::Changed;
    });
    return run;
}

void LoginThrottle::succeeded(std::string_view userName) {
    // The whole row goes, including the count of other attempts still under way for this name; if
    // one of them fails later, it starts a new run.
    change(keyOf(userName), [](BrakeRow&) { return Keep::Remove; });
}

void LoginThrottle::abandoned(std::string_view userName) {
    change(keyOf(userName), [&](BrakeRow& e) {
        if (e.underWay > 0) --e.underWay;
        if (e.run == 0 && e.underWay == 0) return Keep::Remove;
        // What was held for this attempt is given back: the wait is the one the
        // failures and the other attempts under way make.
        const int counted = e.run + e.underWay;
        // Assigned outright, not through max, because the wait has to be able to shrink. With a
        // run of 5 and this the only attempt under way, the count falls from 6 to 5 and the wait
        // ends 1 s after the last failure. With no failures, it is measured from the last attempt.
        e.notBefore = counted < FreeFailures ? 0
                                             : (e.run > 0 ? e.lastFailure : e.lastAttempt) +
                                                   std::chrono::milliseconds(waitAfter(counted)).count();
        return Keep::Changed;
    });
}

std::size_t LoginThrottle::size() {
    // Counts rows as they stand, so names idle for longer than Forget are included until a sweep
    // drops them.
    if (store_) return store_->read([](Tx& tx) { return tx.brakeRowCount(); });
    std::lock_guard lock(mutex_);
    return names_.size();
}

void LoginThrottle::forgetIdle() {
    // Rows whose last attempt is earlier than this go, even with an attempt still counted as under
    // way; otherwise one that never reported back would keep its row for good.
    const std::int64_t before = nowMs() - std::chrono::milliseconds(Forget).count();
    if (store_) {
        store_->write([&](Tx& tx) {
            tx.removeForgottenBrakeRows(before);
            return true;
        });
        return;
    }
    std::lock_guard lock(mutex_);
    std::erase_if(names_, [&](const auto& kv) {
        const BrakeRow& e = kv.second;
        return (e.run == 0 && e.underWay == 0) || e.lastAttempt < before;
    });
}

} // namespace vantorly::server
