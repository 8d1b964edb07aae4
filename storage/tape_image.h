// A tape image: the words of a block of memory as the front panel's SAVE
// writes them onto a tape, and as LOAD, the assembler and the disassembler
// read them back.
//
// A tape starts with four numbers: 1 when the block starts in the upper
// bank (at 4096 or above, else 0), the start address within its bank, the
// number of words, and the start address within its bank once more; the
// words follow, the first at the start. A tape written by a program may
// hold anything at all; it reads as any tape does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/word_file.h"

namespace h112 {

// The words of a bank: the header's start addresses lie within one.
inline constexpr int32_t kTapeBankWords = 010000;

struct TapeHeader {
    int32_t upper_half = 0;    // 1 for a block that starts in the upper bank
    int32_t start_offset = 0;  // its start within its bank
    int32_t count = 0;         // the number of words
    int32_t spare = 0;         // the start within its bank again
    int32_t numbers = 0;       // of a tape that was read: how many of the four it held
};

// The header of a block of memory that starts at `start` (0 to 017777)
// and records `count` words.
TapeHeader tape_header(int32_t start, int32_t count);

// The address a tape's header records: 4096 when its first number is
// exactly 1 (else 0) plus its second number. A tape the panel saved always
// records a start within its bank; a tape a program wrote may record any
// address from 0 to 8191 (0 4200 … starts at 4200, in the upper bank), and
// is loaded there. Only a start that lies outside memory (past 8191, or
// below 0) is brought into it: the offset modulo 4096 within the recorded
// bank (1 5000 starts at 4096 + 904, 0 -5 at 4091).
int32_t recorded_start(int32_t upper_half, int32_t start_offset);
int32_t recorded_start(const TapeHeader& header);

// How many of the `count` words a header records fit into memory from
// `start` on (none for a negative count): a block that would pass the end
// of memory stops at its last word.
int32_t words_to_load(int32_t start, int32_t count);

// The whole tape: the header's four numbers, then `words`.
std::vector<int32_t> tape_words(const TapeHeader& header, std::span<const int32_t> words);

// Reads the four header numbers from the tape open in the slot; numbers
// missing at its end read as 0.
TapeHeader read_tape_header(WordFile& tape);

}  // namespace h112
