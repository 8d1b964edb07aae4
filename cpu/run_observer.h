// What watches a run from inside the run loop: the addresses at which a run
// must stop, and a recorder of every instruction when one is wanted. The
// run loop asks its hooks for an observer once per stretch of instructions;
// with none, or with one that looks at no instruction, it runs the stretch
// on its fast path. Breakpoints and watched words without records run on
// the predecoded table too, the breakpoints as traps and the watched words
// a bit its handlers test; records (and a run without a table) take an
// observed path that writes a record of each instruction into the
// observer's buffer and tests the address sets after each one. The
// observer is called only at the ends of a stretch and of a run, never once
// per instruction.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/machine_state.h"

namespace h112 {

// One bit per memory word: the addresses an observer stops at.
struct AddressSet {
    std::array<uint64_t, kMemoryWords / 64> bits{};

    // Whether a value of P or an address is in the set; values outside
    // memory never are.
    bool contains(int32_t address) const {
        const auto a = static_cast<uint32_t>(address);
        return a < static_cast<uint32_t>(kMemoryWords) && ((bits[a >> 6] >> (a & 63)) & 1) != 0;
    }
    void put(int32_t address, bool in) {
        const auto a = static_cast<uint32_t>(address);
        const uint64_t bit = uint64_t{1} << (a & 63);
        if (in) {
            bits[a >> 6] |= bit;
        } else {
            bits[a >> 6] &= ~bit;
        }
    }
};

// The machine as an instruction found it: everything that undoes it.
struct StepRecord {
    int32_t A;
    int32_t W;
    int32_t instruction_counter;
    int32_t old_word;  // the word at `written` before the instruction wrote it
    uint16_t P;        // 0 to 017777, where the instruction was fetched
    uint16_t written;  // the address STA, ISZ or JMS wrote, or kNothingWritten
    uint8_t carry;
    uint8_t upper_bank;
};
inline constexpr uint16_t kNothingWritten = 0xffff;

// What the observer lends the run loop for one stretch. With no records,
// no breakpoints and nothing watched, the stretch runs on the fast path,
// as without an observer, only no longer than `room`.
struct ObservedStretch {
    StepRecord* records = nullptr;  // room for `room` records; null when none are kept
    int64_t room = 1;               // at least 1: the stretch runs no more instructions than this
    const AddressSet* breakpoints = nullptr;   // P reaching one ends the stretch; null: none
    const int32_t* breakpoint_list = nullptr;  // the same addresses, in a list
    int32_t breakpoint_count = 0;
    // Words whose writing (and reading) ends the stretch; both null when none
    // are watched, else both set.
    const AddressSet* watched_writes = nullptr;
    const AddressSet* watched_reads = nullptr;
    bool reads_watched = false;  // watched_reads holds any word
};

// Why an observed stretch ended early: what the last instruction touched.
struct StretchHits {
    bool breakpoint = false;    // P stands at a breakpoint
    int32_t written = -1;       // a watched word it wrote
    int32_t read_pointer = -1;  // a watched word it read as an indirect address's pointer
    int32_t read_operand = -1;  // a watched word it read as its operand
    bool any() const {
        return breakpoint || written >= 0 || read_pointer >= 0 || read_operand >= 0;
    }
};

enum class RunStop : uint8_t;

class RunObserver {
  public:
    virtual ~RunObserver() = default;

    // A run (single_step false) or START's single step begins, before its
    // first stretch.
    virtual void run_begins(bool single_step) { (void)single_step; }

    // Before a stretch of at most `length` instructions (1 for a single
    // step), after any events: the buffer and the address sets for it.
    virtual ObservedStretch begin_stretch(int64_t length) = 0;
    // After the stretch's `done` instructions, before the events that follow
    // it; true when the hits stop the run. A single step passes its hits
    // too, and nothing it returns stops anything.
    virtual bool end_stretch(int64_t done, const StretchHits& hits) = 0;
    // The run loop has ended, for this reason; the single step has ended.
    virtual void run_ended(RunStop stop) { (void)stop; }
    virtual void step_ended() {}
};

}  // namespace h112
