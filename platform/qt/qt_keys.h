// What the machine's windows learn of a key press: the key code of the key
// that went down (platform/key_codes.h), and the character it types.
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
