#pragma once
// Password storage. The client sends the MD5 hex digest of the password; the
// server stores only an argon2id hash of that digest (libsodium, interactive
// limits: about 64 MiB and a few tens of milliseconds per hash) and verifies
// in constant time.
//
// Every hash and verification holds its 64 MiB while it runs, and their
// throughput is bound by memory bandwidth (a few tens per second, whatever
// the concurrency). So they run at most a few at once (about one per
// processor core, never more memory than PasswordCheckLimits::memoryBytes),
// and the others wait in a queue: fair between peer addresses (the next
// free place goes to the next address in turn, one check each; in a full
// queue a newcomer takes the place of the last waiter of the longest line,
// when that line is longer than the newcomer's would be), a bounded total and
// a bounded wait. A check that finds no place, is pushed out, or waits past
// the limit throws PasswordChecksBusy without having run (the dispatcher
// answers 503).
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantorly::server {

// Initialises libsodium; throws when it cannot.
void initPasswords();

// argon2id of the digest in libsodium's self-describing text form.
std::string hashPassword(std::string_view digest);
// Constant-time verification; false for an empty or malformed hash.
bool verifyPassword(const std::string& hash, std::string_view digest);
// Spends the same time as a verification, for unknown user names.
void verifyNothing(std::string_view digest);

// The MD5 hex digest (lower case) of a password, as the client sends it.
std::string passwordDigest(std::string_view password);
// A random password of 16 letters and digits.
std::string randomPassword();

// ---- how many checks at once -------------------------------------------------

// The memory one hash or verification holds while it runs.
constexpr std::size_t PasswordCheckBytes = std::size_t(64) << 20;

struct PasswordCheckLimits {
    // The checks running at once hold at most this much memory together
    // (at least one check runs, whatever the setting).
    std::size_t memoryBytes = std::size_t(512) << 20;
    // Checks waiting, from all addresses together.
    std::size_t queueLength = 32;
    // A check that has not started after this long gives up.
    std::chrono::milliseconds queueTime{10000};
};

// Takes effect for the checks that start or wait from now on.
void limitPasswordChecks(const PasswordCheckLimits& limits);
// Checks that run at once: one per processor core this process may use, at
// most memoryBytes / PasswordCheckBytes, at least one.
std::size_t passwordChecksAtOnce();

// A check that did not run because too many were running or waiting.
class PasswordChecksBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One place among the password checks, held while the object lives: every
// hash and verification runs inside one. The constructor returns when the
// check may run, after waiting its turn, or throws PasswordChecksBusy. A
// place taken around more than the check (a login: the user's record read,
// then the check) covers the checks of this thread inside it, which take no
// second place; so a login waiting for its place reads nothing meanwhile.
class PasswordCheckPlace {
public:
    PasswordCheckPlace();
    ~PasswordCheckPlace();
    PasswordCheckPlace(const PasswordCheckPlace&) = delete;
    PasswordCheckPlace& operator=(const PasswordCheckPlace&) = delete;

private:
    bool taken_;
};

// Checks waiting for a place now.
std::size_t passwordChecksWaiting();

// The peer address the password checks of this thread queue under while the
// object lives (a call's checks run on the thread that runs the call);
// without one they queue under the empty address.
class PasswordCheckCaller {
public:
    explicit PasswordCheckCaller(std::string_view peerAddress);
    ~PasswordCheckCaller();
    PasswordCheckCaller(const PasswordCheckCaller&) = delete;
    PasswordCheckCaller& operator=(const PasswordCheckCaller&) = delete;

private:
    std::string previous_;
};

} // namespace vantorly::server
