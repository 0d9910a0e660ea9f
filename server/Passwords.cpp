#include "Passwords.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sodium.h>

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace vantorly::server {

namespace {

std::size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::size_t(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t slotsFor(const PasswordCheckLimits& limits) {
    return std::max<std::size_t>(1, std::min(usableCores(), limits.memoryBytes / PasswordCheckBytes));
}

// The places for password checks: `slots_` run, the others wait in one line
// per peer address, and a place that becomes free goes to the first waiter of
// the address whose turn it is (each address with waiters in turn), so a
// flood from a few addresses holds up another address by about one check per
// flooding address. When the queue is full, a newcomer from an address with
// fewer waiters than the longest line takes the place of that line's last
// waiter: one address alone may fill the queue, but cannot keep others out.
class CheckGate {
public:
    void configure(const PasswordCheckLimits& limits) {
        std::lock_guard lock(mutex_);
        limits_ = limits;
        slots_ = slotsFor(limits_);
        admitWaiting();
    }
    std::size_t atOnce() {
        std::lock_guard lock(mutex_);
        return slots_;
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return queued_;
    }

    // Returns once the check may run; throws PasswordChecksBusy.
    void enter(const std::string& address) {
        std::unique_lock lock(mutex_);
        if (running_ < slots_ && queued_ == 0) {
            ++running_;
            return;
        }
        auto line = lines_.find(address);
        const std::size_t waitingHere = line == lines_.end() ? 0 : line->second.size();
        if (queued_ >= limits_.queueLength && !pushOutOfLongestLine(waitingHere + 1))
            throw PasswordChecksBusy(std::string(BusyText));
        Waiter self;
        line = lines_.find(address);
        if (line == lines_.end()) {
            line = lines_.emplace(address, std::deque<Waiter*>()).first;
            turns_.push_back(address);
        }
        line->second.push_back(&self);
        ++queued_;
        self.cv.wait_for(lock, limits_.queueTime, [&] { return self.state != Waiter::Waiting; });
        if (self.state == Waiter::Admitted) return;
        if (self.state == Waiter::Waiting) {
            // Waited too long: out of the line.
            removeFromLine(address, &self);
            throw PasswordChecksBusy("Too many password checks waiting; try again shortly");
        }
        throw PasswordChecksBusy(std::string(BusyText)); // pushed out, already out of the line
    }

    void leave() {
        std::lock_guard lock(mutex_);
        --running_;
        admitWaiting();
    }

private:
    static constexpr std::string_view BusyText = "Too many password checks at once; try again shortly";

    struct Waiter {
        std::condition_variable cv;
        enum { Waiting, Admitted, PushedOut } state = Waiting;
    };

    void removeFromLine(const std::string& address, Waiter* w) {
        auto line = lines_.find(address);
        std::erase(line->second, w);
        --queued_;
        if (line->second.empty()) {
            lines_.erase(line);
            std::erase(turns_, address);
        }
    }

    // Makes room in a full queue for an address that would then have
    // `wouldHave` waiters: the last waiter of the longest line gives up its
    // place, when that line is longer. False when no line is.
    bool pushOutOfLongestLine(std::size_t wouldHave) {
        auto longest = lines_.end();
        for (auto it = lines_.begin(); it != lines_.end(); ++it)
            if (longest == lines_.end() || it->second.size() > longest->second.size()) longest = it;
        if (longest == lines_.end() || longest->second.size() <= wouldHave) return false;
        Waiter* last = longest->second.back();
        const std::string address = longest->first;
        removeFromLine(address, last);
        last->state = Waiter::PushedOut;
        last->cv.notify_one();
        return true;
    }

    void admitWaiting() {
        while (queued_ > 0 && running_ < slots_) {
            std::string address = std::move(turns_.front());
            turns_.pop_front();
            auto line = lines_.find(address);
            Waiter* next = line->second.front();
            line->second.pop_front();
            --queued_;
            if (line->second.empty())
                lines_.erase(line);
            else
                turns_.push_back(std::move(address));
            ++running_;
            next->state = Waiter::Admitted;
            next->cv.notify_one();
        }
    }

    std::mutex mutex_;
    PasswordCheckLimits limits_;
    std::size_t slots_ = slotsFor(PasswordCheckLimits{});
    std::size_t running_ = 0;
    std::size_t queued_ = 0;
    std::unordered_map<std::string, std::deque<Waiter*>> lines_;
    std::deque<std::string> turns_; // addresses with waiters, the next to be served first
};

CheckGate& gate() {
    static CheckGate g;
    return g;
}

thread_local std::string callerAddress;
// Whether this thread holds a place now.
thread_local bool holdingPlace = false;

} // namespace

PasswordCheckPlace::PasswordCheckPlace() : taken_(!holdingPlace) {
    if (!taken_) return;
    gate().enter(callerAddress);
    holdingPlace = true;
}

PasswordCheckPlace::~PasswordCheckPlace() {
    if (!taken_) return;
    holdingPlace = false;
    gate().leave();
}

void initPasswords() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string hashPassword(std::string_view digest) {
    char out[crypto_pwhash_STRBYTES];
    int result;
    {
        PasswordCheckPlace place;
        result = crypto_pwhash_str(out, digest.data(), digest.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_MEMLIMIT_INTERACTIVE);
    }
    if (result != 0) throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool verifyPassword(const std::string& hash, std::string_view digest) {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    PasswordCheckPlace place;
    return crypto_pwhash_str_verify(hash.c_str(), digest.data(), digest.size()) == 0;
}

void verifyNothing(std::string_view digest) {
    // A hash of a random value nobody knows, made once.
    static const std::string dummy = hashPassword(randomPassword());
    (void)verifyPassword(dummy, digest);
}

std::string passwordDigest(std::string_view password) {
    QByteArray d = QCryptographicHash::hash(QByteArray(password.data(), qsizetype(password.size())),
                                            QCryptographicHash::Md5)
                       .toHex();
    return std::string(d.constData(), std::size_t(d.size()));
}

std::string randomPassword() {
    // Leaves out I, O, l, 0 and 1, which are easily misread. That makes 57 characters; the
    // terminator is excluded from the draw below.
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
    return s;
}

void limitPasswordChecks(const PasswordCheckLimits& limits) { gate().configure(limits); }

std::size_t passwordChecksAtOnce() { return gate().atOnce(); }

std::size_t passwordChecksWaiting() { return gate().waiting(); }

PasswordCheckCaller::PasswordCheckCaller(std::string_view peerAddress) : previous_(std::move(callerAddress)) {
    callerAddress.assign(peerAddress);
}

PasswordCheckCaller::~PasswordCheckCaller() { callerAddress = std::move(previous_); }

} // namespace vantorly::server
