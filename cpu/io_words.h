// The I/O group's words, one table for the devices that carry them out and
// for the assembler and the disassembler that name them.
//
// An I/O word (04000-04377) holds a group (0300) and a device code (077):
//   input   04000-04077  01 teletype keyboard, 020 plain keyboard, 010 tape
//                        read; skips when something was delivered
//   sense   04100-04177  with the bit 010: 010 tests the mark, 011 tests for
//                        the tape, each skipping when it finds it; skips otherwise
//   output  04200-04277  02 teletype print, bit 010 tape write, bit 020 display
//                        write, in that order; always skips
//   control 04300-04377  bit 010: 010 open for writing, 011 for reading, 012
//                        close; bit 020: 020 clear, 021 home, 022 cursor
//                        right; never skips
// Every other word of a group does nothing and follows its group's skip.
#pragma once

#include <cstdint>

#include "cpu/instructions.h"

namespace h112 {

inline constexpr int32_t kIoGroupField = 0300, kIoDeviceField = 077;
inline constexpr int32_t kInputGroup = 0000, kSenseGroup = 0100, kOutputGroup = 0200,
                         kControlGroup = 0300;

// The device codes.
inline constexpr int32_t kTeletypeKeyboard = 01;   // capitals with the bit 0200, echoed
inline constexpr int32_t kPlainKeyboard = 020;     // the stored 7-bit code, no echo
inline constexpr int32_t kTeletypePrinter = 02;    // output
inline constexpr int32_t kCassetteBit = 010;       // output and control: the cassette
inline constexpr int32_t kDisplayBit = 020;        // output and control: the video display
inline constexpr int32_t kCassette = 010;          // read, write, open for writing, the mark
inline constexpr int32_t kCassetteOpenRead = 011;  // open for reading, test for the tape
inline constexpr int32_t kCassetteClose = 012;
inline constexpr int32_t kDisplayClear = 020;        // clear the screen
inline constexpr int32_t kDisplayHome = 021;         // home, forget the text
inline constexpr int32_t kDisplayCursorRight = 022;  // one cell right, nothing drawn

// The words that act, by the names the assembler gives them.
inline constexpr int32_t kKRD = kIoGroup | kInputGroup | kTeletypeKeyboard;
inline constexpr int32_t kKRDP = kIoGroup | kInputGroup | kPlainKeyboard;
inline constexpr int32_t kTRD = kIoGroup | kInputGroup | kCassette;
inline constexpr int32_t kSKTM = kIoGroup | kSenseGroup | kCassette;
inline constexpr int32_t kSKTP = kIoGroup | kSenseGroup | kCassetteOpenRead;
inline constexpr int32_t kPRT = kIoGroup | kOutputGroup | kTeletypePrinter;
inline constexpr int32_t kTWR = kIoGroup | kOutputGroup | kCassetteBit;
inline constexpr int32_t kDWR = kIoGroup | kOutputGroup | kDisplayBit;
inline constexpr int32_t kTDWR = kIoGroup | kOutputGroup | kCassetteBit | kDisplayBit;
inline constexpr int32_t kTOW = kIoGroup | kControlGroup | kCassette;
inline constexpr int32_t kTOR = kIoGroup | kControlGroup | kCassetteOpenRead;
inline constexpr int32_t kTCL = kIoGroup | kControlGroup | kCassetteClose;
inline constexpr int32_t kDCL = kIoGroup | kControlGroup | kDisplayClear;
inline constexpr int32_t kDHM = kIoGroup | kControlGroup | kDisplayHome;
inline constexpr int32_t kDRT = kIoGroup | kControlGroup | kDisplayCursorRight;

}  // namespace h112
