// The machine's check, the machine fuzz target's: random memory images
// run, with the front panel, the keyboard and the tapes operated at random.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/check_support.h"

namespace h112::fuzz {

// The input:
//
//   byte 0       the length K of the script
//   bytes 1, 2   the load address (little-endian, 0 to 017777): the words go
//                there, and P starts there
//   K bytes      the script: operations, each a byte (its value modulo 16)
//                and the bytes it takes
//   the rest     memory words, two bytes each, little-endian and signed;
//                -32768 (0x8000) takes the next four bytes for a 32-bit word
//
// The operations: steps and bounded runs of the processor; buttons of the
// front panel, menu items, the Break field, the cassette's name, keys typed
// and text pasted at the panel or the display, Close and key-down events;
// tapes, a memory image and odd files (a directory, a FIFO, a symbolic
// link) written into the working directory; the print delay, how often the
// pump looks, how far apart the operator acts during a run and how it
// answers a failed save. During runs and single steps the operator takes
// further operations from the script at the pump's looks, and stops a run
// with RN/STP when the check's budget of instructions, looks or printed
// characters is spent, so that every input ends.
//
// Runs in `dir`, a scratch directory emptied first, as the working
// directory, which it fills with tapes; the working directory is restored
// afterwards.
std::string check_machine(std::span<const uint8_t> input, const ScratchDir& dir);

}  // namespace h112::fuzz
