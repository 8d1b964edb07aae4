/*
 * Keeps recorded inputs in a deque, with a byte count adjusted as entries come and go. Lookup is a
 * binary search and dropping works inward from either end, so entries must be added in order of
 * their instants.
 */
#include "debug/input_log.h"

#include <algorithm>
#include <utility>

namespace h112 {

void InputLog::add(InputEntry entry) {
    // Counted before the move below, which takes the text out of `entry`.
    bytes_ += bytes_of(entry);
    entries_.push_back(std::move(entry));
}

size_t InputLog::first_after(Instant when) const {
    const auto it = std::upper_bound(entries_.begin(), entries_.end(), when,
                                     [](Instant w, const InputEntry& e) { return w < e.when; });
    return static_cast<size_t>(it - entries_.begin());
}

void InputLog::drop_up_to(Instant when) {
    while (!entries_.empty() && entries_.front().when <= when) {
        bytes_ -= bytes_of(entries_.front());
        entries_.pop_front();
    }
}

void InputLog::drop_after(Instant when) {
    while (!entries_.empty() && entries_.back().when > when) {
        bytes_ -= bytes_of(entries_.back());
        entries_.pop_back();
    }
}

void InputLog::clear() {
    entries_.clear();
    bytes_ = 0;
}

}  // namespace h112
