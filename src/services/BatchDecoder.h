#pragma once
// Decodes the batches of a list answer on a thread of its own while the
// caller goes on receiving and inflating the answer: the first batch is
// decoded at once (an answer of one batch never starts a thread), the later
// ones in order by the helper, at most a few behind. The decode function
// is the only code that touches what it fills until finish() returned.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantorly::services {

class TBatchDecoder {
public:
    using Decode = std::function<void(std::string& batch)>;
    explicit TBatchDecoder(Decode decode) : decode_(std::move(decode)) {}
    // Without finish() (the call failed): the batches not yet decoded are
    // dropped and the helper ends before the list it fills goes away.
    ~TBatchDecoder();
    TBatchDecoder(const TBatchDecoder&) = delete;
    TBatchDecoder& operator=(const TBatchDecoder&) = delete;

    // Takes the batch's bytes (the string is left empty). Rethrows what a
    // batch decoded before threw.
    void push(std::string& batch);
    // Every batch decoded; rethrows the first batch's error, if any.
    void finish();

    static constexpr std::size_t MaxQueued = 4;

private:
    void run();
    void stop(bool discard);

    Decode decode_;
    bool first_ = true;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_; // the front one is being decoded
    bool done_ = false;
    std::exception_ptr error_;
    std::thread helper_;
};

} // namespace vantorly::services
