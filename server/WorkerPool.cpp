#include "WorkerPool.h"

#include <algorithm>

namespace vantorly::server {

void WorkerPool::start(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        slots_.push_back(std::make_unique<Slot>());
    for (std::size_t i = 0; i < n; ++i)
        threads_.emplace_back([this, i] { run(i); });
}

void WorkerPool::post(Job job, std::size_t preferred) {
    std::unique_lock lock(mutex_);
    std::size_t chosen;
    if (auto it = std::find(idle_.begin(), idle_.end(), preferred % slots_.size()); it != idle_.end()) {
        chosen = *it;
        idle_.erase(it);
    } else if (!idle_.empty()) {
        chosen = idle_.back();
        idle_.pop_back();
    } else {
        queue_.push_back(std::move(job));
        return;
    }
    Slot& slot = *slots_[chosen];
    slot.job = std::move(job);
    lock.unlock();
    slot.cv.notify_one();
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (auto& slot : slots_)
        slot->cv.notify_one();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void WorkerPool::run(std::size_t index) {
    HttpWorker worker;
    worker.index = index;
    Slot& slot = *slots_[index];
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (!queue_.empty()) {
                job = std::move(queue_.front());
                queue_.pop_front();
            } else {
                if (stopping_) return;
                idle_.push_back(index);
                slot.cv.wait(lock, [&] { return bool(slot.job) || stopping_; });
                if (!slot.job) {
                    idle_.erase(std::find(idle_.begin(), idle_.end(), index));
                    return;
                }
                job = std::move(slot.job);
                slot.job = nullptr;
            }
        }
        job(worker);
    }
}

} // namespace vantorly::server
