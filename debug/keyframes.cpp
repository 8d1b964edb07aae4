/*
 * Stores machine snapshots as a chain of differences: a checkpoint frame holds all memory pages
 * and texts, and the frames after it hold only those that differ from newest_, a full copy of the
 * last frame. add compares with newest_ and brings it up to date, and rebuild replays a group from
 * its checkpoint. Frames are removed as whole groups at the front or singly at the back, so no
 * kept frame loses one it builds on. They must be added in order of `at`, which the search relies
 * on.
 */
#include "debug/keyframes.h"

#include <algorithm>

#include "debug/heap_bytes.h"

namespace h112 {

namespace {

constexpr int32_t kPages = kMemoryWords / Keyframes::kPageWords;

// The texts of a snapshot by their places (Text a const string for a const
// snapshot).
template <class Snapshot, class Text>
std::array<Text*, kDeviceTexts> texts_of(Snapshot& m) {
    std::array<Text*, kDeviceTexts> all{};
    for_each_device_text(m, [&all](int32_t i, Text& t) { all[static_cast<size_t>(i)] = &t; });
    return all;
}

}  // namespace

// Counts capacities, not sizes, so a stored frame's vectors and texts must stay untouched: the
// drops have to subtract exactly what add put into bytes_.
size_t Keyframes::bytes_of(const Frame& f) {
    size_t n = deque_slot_bytes<Frame>() +
               heap_block_bytes(f.numbers.capacity() * sizeof(int64_t)) +
               heap_block_bytes(f.pages.capacity() * sizeof(std::pair<uint16_t, Page>)) +
               heap_block_bytes(f.texts.capacity() * sizeof(std::pair<int32_t, std::string>));
    for (const auto& t : f.texts) n += string_heap_bytes(t.second);
    return n;
}

void Keyframes::add(uint64_t at, bool in_step, const MachineSnapshot& now) {
    Frame f;
    f.at = at;
    f.in_step = in_step;
    // The first frame has nothing to build on, so it is a checkpoint. With no drops, frames 0, 256
    // and 512 are checkpoints, since frame 255 only brings the count to 255.
    f.checkpoint = frames_.empty() || since_checkpoint_ + 1 >= kCheckpointEvery;
    f.numbers = snapshot_numbers(now);
    const Memory& memory = now.state.main_memory;
    Memory& seen = newest_.state.main_memory;
    for (int32_t page = 0; page < kPages; ++page) {
        const auto first = static_cast<size_t>(page * kPageWords);
        const auto begin = memory.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = begin + kPageWords;
        const auto mine = seen.begin() + static_cast<std::ptrdiff_t>(first);
        if (!f.checkpoint && std::equal(begin, end, mine)) continue;
        Page words;
        std::copy(begin, end, words.begin());
        std::copy(begin, end, mine);
        f.pages.emplace_back(static_cast<uint16_t>(page), words);
    }
    const auto texts = texts_of<const MachineSnapshot, const std::string>(now);
    const auto seen_texts = texts_of<MachineSnapshot, std::string>(newest_);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!f.checkpoint && *texts[i] == *seen_texts[i]) continue;
        *seen_texts[i] = *texts[i];
        f.texts.emplace_back(static_cast<int32_t>(i), *texts[i]);
    }
    set_snapshot_numbers(newest_, f.numbers);
    f.pages.shrink_to_fit();
    since_checkpoint_ = f.checkpoint ? 0 : since_checkpoint_ + 1;
    bytes_ += bytes_of(f);
    frames_.push_back(std::move(f));
}

size_t Keyframes::newest_at_or_before(uint64_t at) const {
    const auto it = std::upper_bound(frames_.begin(), frames_.end(), at,
                                     [](uint64_t a, const Frame& f) { return a < f.at; });
    if (it == frames_.begin()) return frames_.size();
    return static_cast<size_t>(it - frames_.begin()) - 1;
}

// Needs i < size(). The walk back ends because the front frame is a checkpoint. Pages and texts
// are then applied oldest first, so later contents win, while the numbers come from frame i alone,
// as each frame holds all of them.
MachineSnapshot Keyframes::rebuild(size_t i) const {
    size_t first = i;
    while (!frames_[first].checkpoint) --first;
    MachineSnapshot m;
    const auto texts = texts_of<MachineSnapshot, std::string>(m);
    for (size_t k = first; k <= i; ++k) {
        const Frame& f = frames_[k];
        for (const auto& [page, words] : f.pages)
            std::copy(words.begin(), words.end(),
                      m.state.main_memory.begin() + static_cast<std::ptrdiff_t>(page) * kPageWords);
        for (const auto& [which, text] : f.texts) *texts[static_cast<size_t>(which)] = text;
    }
    set_snapshot_numbers(m, frames_[i].numbers);
    return m;
}

bool Keyframes::drop_oldest_group() {
    size_t next = 1;
    while (next < frames_.size() && !frames_[next].checkpoint) ++next;
    // The frames before `next` form the oldest group. Without a second checkpoint to become the
    // new front, nothing is dropped, because the remaining frames could not be rebuilt.
    if (next >= frames_.size()) return false;
    for (size_t k = 0; k < next; ++k) {
        bytes_ -= bytes_of(frames_.front());
        frames_.pop_front();
    }
    return true;
}

void Keyframes::drop_after(uint64_t at) {
    bool dropped = false;
    while (!frames_.empty() && frames_.back().at > at) {
        bytes_ -= bytes_of(frames_.back());
        frames_.pop_back();
        dropped = true;
    }
    if (!dropped || frames_.empty()) {
        if (frames_.empty()) clear();
        return;
    }
    // newest_ still describes a dropped frame. Left so, the next add would compare with the wrong
    // contents and omit pages that differ from the frame now last.
    newest_ = rebuild(frames_.size() - 1);
    since_checkpoint_ = 0;
    // Counts the frames after the last checkpoint: with it at index 512 and the last frame at 515,
    // the count is 3.
    for (size_t k = frames_.size() - 1; !frames_[k].checkpoint; --k) ++since_checkpoint_;
}

void Keyframes::clear() {
    frames_.clear();
    newest_ = MachineSnapshot{};
    since_checkpoint_ = 0;
    bytes_ = 0;
}

}  // namespace h112
