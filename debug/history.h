// The ring of instruction records behind the debugger's history: the last
// `length` instructions, each as the machine stood before it. The ring
// grows as it fills, up to its length, so a long history costs memory only
// once it is used; the run loop writes each stretch straight into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpu/run_observer.h"

namespace h112 {

class History {
  public:
    size_t length() const { return length_; }
    size_t size() const { return size_; }

    // Keeps the newest records that fit; 0 keeps none and frees the ring.
    void set_length(size_t length);
    void clear();

    // Room for the next stretch of at most `want` records (want >= 1,
    // length() >= 1): a place for at least one, and how many in `room`.
    StepRecord* reserve(int64_t want, int64_t& room);
    // The stretch wrote `done` records at the place reserve gave. False when
    // the ring was changed (cleared, or its length set) since: nothing is
    // kept of the stretch, and the caller must clear the history.
    bool commit(int64_t done);

    // A record by its age, 0 the newest (age < size()).
    const StepRecord& newest(size_t age = 0) const;
    // Takes the newest record off (size() >= 1).
    StepRecord pop();

  private:
    size_t index_of_age(size_t age) const;
    // Puts the oldest record at index 0.
    void straighten();

    // Records [head_ - size_, head_), modulo the ring's size once it has
    // wrapped (which it does only at its full length).
    std::vector<StepRecord> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
    size_t length_ = 0;
    bool reserved_ = false;
};

}  // namespace h112
