/*
 * Turns stamped chip writes into sound: rendering alternates between applying the writes that are
 * due and generating samples up to the next one. The clock counts rendered samples. Writes must be
 * pushed in non-decreasing stamp order, since just the one at the head is looked at.
 */
#include "core/audio/OPL2Stream.hpp"

#include <algorithm>

namespace tarnveil {

namespace {
// Applied writes are dropped only past this many, so removal stays amortised.
constexpr std::size_t kCompactAfter = 4096;
} // namespace

OPL2Stream::OPL2Stream() : chip_(std::make_unique<OPL2>()) {}

void OPL2Stream::reset(std::int64_t pad) {
    // The new chip is built before locking and the old one is destroyed after the guard, so
    // rendering waits for neither.
    auto chip = std::make_unique<OPL2>();
    std::lock_guard guard(lock_);
    chip_.swap(chip);
    queue_ = {};
    head_ = 0;
    clock_ = 0;
    pad_ = pad;
    lead_ = pad;
}

void OPL2Stream::keepUp(std::int64_t sample) {
    std::lock_guard guard(lock_);
    // With clock 1000, lead and pad 200, sample 700 would fall at 900, so the pad becomes 500 and
    // it falls at 1200. Writes still queued shift too.
    if (sample + pad_ < clock_) pad_ = clock_ + lead_ - sample;
}

void OPL2Stream::push(const std::vector<AdLibSequencer::Write>& writes) {
    if (writes.empty()) return;
    std::lock_guard guard(lock_);
    queue_.insert(queue_.end(), writes.begin(), writes.end());
}

void OPL2Stream::render(float* output, int count) {
    std::lock_guard guard(lock_);
    scratch_.clear();
    const std::int64_t target = clock_ + std::max(count, 0);
    while (clock_ < target) {
        while (head_ < queue_.size() && queue_[head_].sample + pad_ <= clock_) {
            chip_->write(queue_[head_].reg, queue_[head_].value);
            ++head_;
        }
        // No due write is left here, so the end lies past the clock and the loop advances.
        const std::int64_t end = head_ < queue_.size() ? std::min(target, queue_[head_].sample + pad_) : target;
        chip_->generate(static_cast<int>(end - clock_), scratch_);
        clock_ = end;
    }
    if (head_ > kCompactAfter) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    for (int i = 0; i < count; ++i) output[i] = static_cast<float>(scratch_[i]) * (1.0f / 32768.0f);
}

std::int64_t OPL2Stream::clock() const {
    std::lock_guard guard(lock_);
    return clock_;
}

std::int64_t OPL2Stream::pad() const {
    std::lock_guard guard(lock_);
    return pad_;
}

std::size_t OPL2Stream::queued() const {
    std::lock_guard guard(lock_);
    return queue_.size();
}

std::size_t OPL2Stream::head() const {
    std::lock_guard guard(lock_);
    return head_;
}

} // namespace tarnveil
