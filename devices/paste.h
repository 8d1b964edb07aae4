// Pasted text, typed into the teletype keyboard one character at a time as
// the program reads it.
#pragma once

#include <string_view>

namespace h112 {

struct Devices;

// Types `text` for the operator at the pace the program reads it: each
// character goes in only when everything typed before has been read, so the
// type-ahead rules lose nothing. A line end (LF, CR or CR LF) is Enter;
// characters the keyboard ignores are skipped. A paste while one is still
// being typed adds its text to the end.
void begin_paste(Devices& d, std::string_view text);

// While the keyboard is idle (no carriage return waiting and every typed
// character read), types the next pasted characters, until one of them
// leaves something for the program to read or the paste is used up.
void type_pasted(Devices& d);

}  // namespace h112
