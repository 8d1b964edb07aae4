/*
 * Runs a ring of step records in which head_ is the slot for the next record and size_ counts the
 * valid ones behind it. A writer calls reserve, fills the slots in place and then calls commit,
 * which moves head_ past them; clear or set_length in between cancels the reservation.
 */
#include "debug/history.h"

#include <algorithm>
#include <cstddef>

namespace h112 {

namespace {

// The ring's first size, and the least it grows by.
constexpr size_t kFirstRing = size_t{1} << 16;

}  // namespace

size_t History::index_of_age(size_t age) const {
    // With 8 slots and head_ at 2, age 1 is slot 0, and age 2 wraps to 2 + 8 - 1 - 2 = 7.
    return head_ > age ? head_ - 1 - age : head_ + ring_.size() - 1 - age;
}

void History::straighten() {
    if (!ring_.empty()) {
        const size_t oldest = (head_ + ring_.size() - size_) % ring_.size();
        std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(oldest),
                    ring_.end());
    }
    head_ = size_;
}

void History::set_length(size_t length) {
    reserved_ = false;
    if (length == length_) return;
    straighten();
    if (size_ > length) {
        ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(size_ - length));
        size_ = length;
        head_ = size_;
    }
    if (ring_.size() > length) {
        ring_.resize(length);
        ring_.shrink_to_fit();
    }
    length_ = length;
}

void History::clear() {
    head_ = 0;
    size_ = 0;
    reserved_ = false;
}

StepRecord* History::reserve(int64_t want, int64_t& room) {
    if (head_ == ring_.size()) {
        if (ring_.size() < length_) {
            // Not wrapped yet: the records lie from index 0, and stay there.
            ring_.resize(std::min(length_, std::max(2 * ring_.size(), kFirstRing)));
        } else {
            head_ = 0;  // over the oldest
        }
    }
    // A stretch must be contiguous, so it stops at the ring's end: with 100 slots, head_ at 90 and
    // want 32, room is 10.
    room = std::min<int64_t>(want, static_cast<int64_t>(ring_.size() - head_));
    reserved_ = true;
    return ring_.data() + head_;
}

bool History::commit(int64_t done) {
    if (!reserved_) return false;
    reserved_ = false;
    head_ += static_cast<size_t>(done);
    size_ = std::min(size_ + static_cast<size_t>(done), length_);
    return true;
}

const StepRecord& History::newest(size_t age) const {
    return ring_[index_of_age(age)];
}

StepRecord History::pop() {
    head_ = head_ == 0 ? ring_.size() - 1 : head_ - 1;
    --size_;
    return ring_[head_];
}

}  // namespace h112
