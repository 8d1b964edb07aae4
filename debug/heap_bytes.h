// What a block of the heap costs the process, for the history's budget:
// the allocator keeps a header beside each block and rounds it up, so a
// count of the bytes asked for alone lets the resident memory outgrow the
// budget by a few percent (many small snapshots, each a few blocks).
#pragma once

#include <cstddef>
#include <string>

namespace h112 {

// The bytes a block of `requested` bytes takes: with its header, rounded
// up to 16 bytes, at least 32; nothing for no block.
constexpr size_t heap_block_bytes(size_t requested) {
    if (requested == 0) return 0;
    constexpr size_t kHeader = 8, kAlign = 16, kSmallest = 32;
    const size_t block = (requested + kHeader + kAlign - 1) / kAlign * kAlign;
    return block < kSmallest ? kSmallest : block;
}

// The share of a deque's blocks one element of type T takes: the deque
// keeps its elements in blocks of 512 bytes (or of one element, when it is
// larger), so a block holds a whole number of them and the rest is unused.
template <class T>
constexpr size_t deque_slot_bytes() {
    constexpr size_t kBlock = 512;
    if (sizeof(T) >= kBlock) return heap_block_bytes(sizeof(T));
    return heap_block_bytes(kBlock) / (kBlock / sizeof(T));
}

// The heap a string holds beyond itself: none while its text fits in the
// string (the short-string room), else its block.
inline size_t string_heap_bytes(const std::string& s) {
    return s.capacity() < sizeof(std::string) ? 0 : heap_block_bytes(s.capacity() + 1);
}

}  // namespace h112
