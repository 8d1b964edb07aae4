// The H-112's registers, flags, memory and the panel and run-control
// settings that live beside them. A plain record: every part of the program
// reads and writes these fields directly, by these names.
#pragma once

#include <array>
#include <cstdint>

namespace h112 {

// --- Sizes and the masks of a word, in the machine's own octal --------------

inline constexpr int32_t kMemoryWords = 8192;  // two banks of 4096 words
inline constexpr int32_t kBankWords = 4096;
inline constexpr int32_t kWordMask = 07777;      // a memory word: 12 bits
inline constexpr int32_t kAddressMask = 017777;  // an address: 13 bits
inline constexpr int32_t kBankBit = 010000;      // the upper bank's addresses
inline constexpr int32_t kCarryOut = 010000;     // the carry out of a 12-bit sum
inline constexpr int32_t kSignBit = 04000;       // the top bit of a word

using Memory = std::array<int32_t, kMemoryWords>;

// --- Speed presets of the Speed menu -----------------------------------------

inline constexpr int32_t kDefaultLampRefreshInterval = 8013;  // "3 Standard"
inline constexpr int32_t kDefaultPrintDelay = 150000;

// --- What the panel fields hold ----------------------------------------------

// selected_register: the register the lamps show and the bit buttons set.
inline constexpr int32_t kSelectA = 1, kSelectP = 2, kSelectW = 3;

// panel_mode: what START does besides a step or a run.
inline constexpr int32_t kNoMode = 0, kStoreMode = 1, kFetchMode = 2, kLoadMode = 3, kSaveMode = 4;

// break_address: values below 0 never match P.
inline constexpr int32_t kBreakWindowClosed = -2;  // no break, and no Break window
inline constexpr int32_t kBreakFieldEmpty = -1;    // the Break window is open, its field empty

struct MachineState {
    // Main memory. Words written by the processor hold 0 to 07777; the word
    // file loaders and panel STORE may leave any 32-bit value in a word.
    Memory main_memory{};

    int32_t A = 0;  // accumulator; not kept masked (NEG and CMA leave it negative)
    int32_t P = 0;  // address of the next instruction, 0 to 017777 before a fetch

    int32_t carry = 0;       // 0 or 1
    int32_t upper_bank = 0;  // the bank of indirect addresses, 0 or 1

    int32_t running = 0;          // RN/STP: the run loop goes on while this is 1
    int32_t run_in_progress = 0;  // 1 while the run loop is active

    int32_t panel_mode = kNoMode;                // kNoMode .. kSaveMode
    int32_t selected_register = kSelectP;        // kSelectA, kSelectP or kSelectW
    int32_t break_address = kBreakWindowClosed;  // or kBreakFieldEmpty, or an address

    int32_t instruction_counter = 0;  // instructions since the last lamp refresh
    int32_t lamp_refresh_interval = kDefaultLampRefreshInterval;
    int32_t print_delay = kDefaultPrintDelay;  // counts in each printer-delay pass

    // The instruction being executed, or the panel's data word. (Kept apart
    // from P: the fetch writes both, and a compiler that packs the two
    // stores into one makes the next fetch wait for it.)
    int32_t W = 0;
};

}  // namespace h112
