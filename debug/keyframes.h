// The snapshots behind the history: the whole machine every so many
// instructions and wherever a run or a single step begins. A snapshot keeps
// only the pages of memory and the texts that changed since the one before
// it; every kCheckpointEvery-th keeps them all, so that any snapshot is
// rebuilt from at most that many. The oldest are dropped first, a
// checkpoint's group at a time, so that the oldest kept is always a
// checkpoint.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "debug/machine_snapshot.h"

namespace h112 {

class Keyframes {
  public:
    static constexpr size_t kCheckpointEvery = 256;
    static constexpr int32_t kPageWords = 64;

    // A snapshot taken after `at` instructions; `in_step` when START's
    // single step executes from it (a run otherwise).
    void add(uint64_t at, bool in_step, const MachineSnapshot& now);

    size_t size() const { return frames_.size(); }
    bool empty() const { return frames_.empty(); }
    uint64_t at(size_t i) const { return frames_[i].at; }
    bool in_step(size_t i) const { return frames_[i].in_step; }
    // The newest snapshot taken at or before `at` (size() when none is).
    size_t newest_at_or_before(uint64_t at) const;
    MachineSnapshot rebuild(size_t i) const;

    // Drops the oldest checkpoint's group; false when it is the only one.
    bool drop_oldest_group();
    // Drops every snapshot taken after `at`.
    void drop_after(uint64_t at);
    void clear();
    size_t bytes() const { return bytes_; }

  private:
    using Page = std::array<int32_t, kPageWords>;
    struct Frame {
        uint64_t at = 0;
        bool in_step = false;
        bool checkpoint = false;
        std::vector<int64_t> numbers;                        // all of them
        std::vector<std::pair<uint16_t, Page>> pages;        // changed, or all
        std::vector<std::pair<int32_t, std::string>> texts;  // changed, or all
    };
    static size_t bytes_of(const Frame& f);

    std::deque<Frame> frames_;
    MachineSnapshot newest_;  // the newest frame, whole: what the next one is compared with
    size_t since_checkpoint_ = 0;
    size_t bytes_ = 0;
};

}  // namespace h112
