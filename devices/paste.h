// Pasted text, typed into the teletype keyboard one character at a time as
// the program reads it.
#pragma once

#include <cstdint>

namespace h112 {

struct Machine;

// Whether the keyboard takes the code at all: Enter (13) and 32 to 126.
bool keyboard_accepts(int32_t code);

// While the keyboard is idle (no carriage return waiting and every typed
// character read), types the next pasted characters, until one of them
// leaves something for the program to read or the paste is used up.
void type_pasted(Machine& m);

}  // namespace h112
