/*
 * Decodes batches in order, the first on the caller's thread and later ones on a helper fed
 * through a bounded queue. The mutex guards the queue, the done flag and the error while the
 * helper runs.
 */
#include "BatchDecoder.h"

#include <utility>

namespace vantorly::services {

TBatchDecoder::~TBatchDecoder() { stop(true); }

void TBatchDecoder::push(std::string& batch) {
    if (first_) {
        first_ = false;
        decode_(batch);
        return;
    }
    std::unique_lock lock(mutex_);
    if (!helper_.joinable()) helper_ = std::thread([this] { run(); });
    // The batch being decoded still counts, so with four queued the caller waits until one is
    // popped or fails.
    changed_.wait(lock, [this] { return error_ || queue_.size() < MaxQueued; });
    if (error_) std::rethrow_exception(error_);
    queue_.push_back(std::move(batch));
    batch.clear();
    changed_.notify_all();
}

void TBatchDecoder::finish() {
    stop(false);
    if (error_) std::rethrow_exception(error_);
}

void TBatchDecoder::run() {
    for (;;) {
        std::string* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return done_ || !queue_.empty(); });
            if (queue_.empty()) return;
            batch = &queue_.front(); // a deque keeps its elements in place as it grows at the back
        }
        std::exception_ptr error;
        try {
            decode_(*batch);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        // Popped only after decoding, because the decode works on this element without the lock.
        queue_.pop_front();
        if (error) {
            error_ = error;
            queue_.clear();
        }
        changed_.notify_all();
        if (error) return;
    }
}

void TBatchDecoder::stop(bool discard) {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        // The front batch may be in the helper's hands, so erasing starts at the second.
        if (discard && queue_.size() > 1) queue_.erase(queue_.begin() + 1, queue_.end());
    }
    changed_.notify_all();
    // After the join no other thread writes error_, so finish() reads it without the lock.
    if (helper_.joinable()) helper_.join();
}

} // namespace vantorly::services
