// The run loop's predecoded memory: each word of memory decoded once into
// what its execution needs (a handler, the effective address or the
// pointer's address, the word itself), so that the quiet stretch of the
// run loop jumps from handler to handler instead of decoding every word it
// fetches.
//
// An entry stays right for as long as the memory word it was decoded from
// is unchanged: the direct addresses of a memory-reference instruction
// follow from the word and its own address alone. Every dispatch compares
// the entry's word with the word in memory and decodes it again when they
// differ, so nothing that writes memory (the program itself, the panel, a
// tape or a memory image, the debugger) has to tell the table. A program
// that rewrites a memory reference of its own has it decoded again in the
// stretch itself, without a call.
//
// Both banks are predecoded but for the last two words of each, where the
// fetch or a skip moves P across a bank's end (see predecodable in
// cpu/predecoded_stretch.h); those words, I/O instructions, the bank and
// carry operate codes and anything unusual run through the processor's own
// exact code in cpu/instructions.h.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/machine_state.h"
#include "cpu/run_observer.h"

namespace h112 {

// How the stretch goes from one handler to the next: a jump through a table
// of label addresses (GCC and Clang; built by another compiler, Threaded
// runs the switch), or a portable switch.
enum class Dispatch : uint8_t { Threaded, Switch };

struct PredecodeOptions {
    Dispatch dispatch = Dispatch::Threaded;
    // Runs a counting loop `ISZ X; JMP back to the ISZ` a whole stretch of
    // turns at once, with the counter, the count of instructions and the
    // registers exactly as if each instruction had run.
    bool fuse_loops = true;
};

struct DecodedWord {
    int32_t word = 0;      // the memory word this entry was decoded from
    uint16_t address = 0;  // the effective address, or the pointer's address (indirect)
    uint8_t op = 0;        // the handler, a DecodedOp
    uint8_t count = 0;     // places of a shift
};

class PredecodedMemory {
  public:
    explicit PredecodedMemory(PredecodeOptions chosen = {}) : options(chosen) {}
    PredecodedMemory(const PredecodedMemory&) = delete;
    PredecodedMemory& operator=(const PredecodedMemory&) = delete;

    PredecodeOptions options;

    // Every entry starts undecoded; entries are decoded at their first
    // dispatch. A fresh table decodes nothing until a run needs it.
    std::array<DecodedWord, kMemoryWords> entries{};

    // What the run's observer asks of one stretch, set by the run loop
    // around it: more addresses that are traps for its length (the
    // debugger's breakpoints, each entry decoded again afterwards), and
    // the words whose writing (and reading) ends it after the instruction
    // that touched them, which it tells in `hits`. None of them outside a
    // stretch.
    const int32_t* traps = nullptr;
    int32_t trap_count = 0;
    const AddressSet* watched_writes = nullptr;
    const AddressSet* watched_reads = nullptr;  // null when only writes are watched
    StretchHits* hits = nullptr;
};

}  // namespace h112
