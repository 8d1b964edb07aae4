// What the machine's windows learn of a key press: the key code of the key
// that went down, and the character it types. Key codes follow the PC
// keyboard's virtual keys: letters as their capitals, digits as themselves,
// Enter 13, Backspace 8, Tab 9, Escape 27, the arrows 37 to 40, and so on.
#pragma once

#include <cstdint>

class QKeyEvent;

namespace h112 {

// The key code of the key, or 0 for a key that has none.
int32_t virtual_key(const QKeyEvent& e);

// The character code the key press types: 13 for Enter, 8 Backspace, 9 Tab,
// 27 Escape, otherwise the Latin-1 code of the key's text when that is a
// single character; -1 when the press types nothing.
int32_t typed_char(const QKeyEvent& e);

}  // namespace h112
