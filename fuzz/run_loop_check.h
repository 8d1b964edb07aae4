// The run loop against the machine's own definition of a run: one step, one
// pump and the break test after every instruction. A case is a memory
// image with registers, a speed, a break address, keys typed before the
// run and words written into memory while it runs (as the debugger or an
// event's handler would write them); the run loop must end it in the same
// machine, with the lamps shown at the same moments, on every way it can
// run a stretch: fetching and decoding each word, or from predecoded
// memory, threaded or through the switch, with counting loops run at once
// or not. Shared by the unit tests (random cases) and the run_loop fuzz
// target (cases from its input).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cpu/machine_state.h"
#include "cpu/predecoded.h"
#include "cpu/run_control.h"
#include "debug/machine_snapshot.h"
#include "fuzz/check_support.h"

namespace h112::fuzz {

// A word written into memory from outside the program once the run has
// done `after` instructions.
struct RunPoke {
    uint64_t after;
    int32_t address;
    int32_t word;
};

// What the lamps showed, each time they were redrawn.
struct LampPicture {
    int32_t A, P, W;
    bool operator==(const LampPicture&) const = default;
};

struct RunCase {
    Memory memory{};
    int32_t A = 0, P = 0, carry = 0, upper_bank = 0;
    int32_t speed = kStandardSpeed;
    int32_t break_address = kBreakWindowClosed;
    std::string typed;
    std::vector<RunPoke> pokes;  // in the order of their counts
    uint64_t instructions = 20000;
};

// An I/O word the check lets through: the keyboard's reads, the printer's
// and the display's outputs. The tape's operations, which would reach
// files, become a display write. (A program can still make one out of its
// own words: every run is made in a scratch directory.)
int32_t without_tapes(int32_t w);

struct RunOutcome {
    RunResult result;
    MachineSnapshot machine;  // registers, memory and devices as the run left them
    std::vector<LampPicture> lamps;
};

// Runs the case once, in `dir`, a scratch directory emptied first, as the
// working directory (a program may make a tape operation of its own
// words): from predecoded memory when there is a table, by single steps
// or through the run loop.
RunOutcome run_case(const RunCase& c, PredecodedMemory* table, bool single_steps,
                    const ScratchDir& dir);

// What differs between two ends of a case, "" for nothing.
std::string difference(const RunOutcome& want, const RunOutcome& got);

// The ways a run can take through its stretches.
struct RunWay {
    const char* name;
    bool predecoded;
    PredecodeOptions options;
};
inline constexpr RunWay kRunWays[] = {
    {"fetch and execute", false, {}},
    {"threaded, loops at once", true, {Dispatch::Threaded, true}},
    {"threaded", true, {Dispatch::Threaded, false}},
    {"switch, loops at once", true, {Dispatch::Switch, true}},
    {"switch", true, {Dispatch::Switch, false}},
};

// Every way against single steps; "" when all end as they do.
std::string check_run_case(const RunCase& c, const ScratchDir& dir);

// Time travel on the case (its pokes left out: nothing but the program
// writes memory while the history is kept): a run of its instructions M,
// stepped back `back` instructions, equals a run of M - back, and going
// forward again ends where the run did, with no character printed again.
// "" when it does.
std::string check_time_travel(RunCase c, uint64_t back, const ScratchDir& dir);

// The run_loop target's input (also checked for time travel, stepping back
// 1 + bytes 6 and 7 modulo the run's length):
//
//   byte 0       the speed (modulo 7)
//   bytes 1, 2   P (little-endian, modulo 020000); the words go there
//   bytes 3, 4   A (signed)
//   byte 5       carry (bit 0), upper_bank (bit 1), the break (bits 2 to 4:
//                0 none, 1 the empty field, 2 at P, else bytes 6 and 7),
//                the run's length (bits 5 and 6: 2500 instructions times 1,
//                2, 4 or 8; at "0 Slowest" always 2500), and whether the
//                words given are also put at the same places of the other
//                bank (bit 7: the program and its copy, so that a jump or a
//                skip across a bank's end lands on the program again)
//   bytes 6, 7   the break address (modulo 020000)
//   byte 8       N keys typed before the run (modulo 17), then N bytes
//   a byte       M pokes (modulo 5), then M times six bytes: the count of
//                instructions (1 to 65536), the address, the word (signed)
//   the rest     memory words from P upward, two bytes each, signed; the
//                words not given are 01, no operation (with bit 7 of byte
//                5, the first 4096 given are copied to the other bank once
//                all are laid down)
std::string check_run_loop(std::span<const uint8_t> input, const ScratchDir& dir);

}  // namespace h112::fuzz
