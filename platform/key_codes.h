// The key codes a KeyDown event carries: the PC keyboard's virtual keys.
// A letter's key is its capital ('A' to 'Z') and a digit's key the digit
// itself ('0' to '9'); the other keys are named here. A backend reports
// what it can of them, 0 for a key that has no code; the machine reacts to
// few (F12 at the front panel opens the Debugger).
#pragma once

#include <cstdint>

namespace h112 {

inline constexpr int32_t kKeyBackspace = 8;
inline constexpr int32_t kKeyTab = 9;
inline constexpr int32_t kKeyClear = 12;
inline constexpr int32_t kKeyEnter = 13;
inline constexpr int32_t kKeyShift = 16;
inline constexpr int32_t kKeyControl = 17;
inline constexpr int32_t kKeyAlt = 18;
inline constexpr int32_t kKeyPause = 19;
inline constexpr int32_t kKeyCapsLock = 20;
inline constexpr int32_t kKeyEscape = 27;
inline constexpr int32_t kKeySpace = 32;
inline constexpr int32_t kKeyPageUp = 33;
inline constexpr int32_t kKeyPageDown = 34;
inline constexpr int32_t kKeyEnd = 35;
inline constexpr int32_t kKeyHome = 36;
inline constexpr int32_t kKeyLeft = 37;
inline constexpr int32_t kKeyUp = 38;
inline constexpr int32_t kKeyRight = 39;
inline constexpr int32_t kKeyDown = 40;
inline constexpr int32_t kKeyPrint = 44;
inline constexpr int32_t kKeyInsert = 45;
inline constexpr int32_t kKeyDelete = 46;
inline constexpr int32_t kKeyMeta = 91;
inline constexpr int32_t kKeyMenu = 93;

// The numeric keypad: its digits 0 to 9 from kKeypad0, then its operators
// and its decimal point (the Enter key of the keypad is kKeyEnter).
inline constexpr int32_t kKeypad0 = 96;
inline constexpr int32_t kKeypadMultiply = 106;
inline constexpr int32_t kKeypadAdd = 107;
inline constexpr int32_t kKeypadSubtract = 109;
inline constexpr int32_t kKeypadDecimal = 110;
inline constexpr int32_t kKeypadDivide = 111;

// The function keys F1 to F24, in order.
inline constexpr int32_t kKeyF1 = 112;
inline constexpr int32_t kFunctionKeys = 24;
constexpr int32_t function_key(int32_t n) {
    return kKeyF1 + (n - 1);
}
inline constexpr int32_t kKeyF12 = function_key(12);

inline constexpr int32_t kKeyNumLock = 144;
inline constexpr int32_t kKeyScrollLock = 145;

// The symbol keys of a US keyboard, each with its shifted symbol.
inline constexpr int32_t kKeySemicolon = 0xBA;     // ; :
inline constexpr int32_t kKeyEquals = 0xBB;        // = +
inline constexpr int32_t kKeyComma = 0xBC;         // , <
inline constexpr int32_t kKeyMinus = 0xBD;         // - _
inline constexpr int32_t kKeyPeriod = 0xBE;        // . >
inline constexpr int32_t kKeySlash = 0xBF;         // / ?
inline constexpr int32_t kKeyBackquote = 0xC0;     // ` ~
inline constexpr int32_t kKeyBracketLeft = 0xDB;   // [ {
inline constexpr int32_t kKeyBackslash = 0xDC;     // \ |
inline constexpr int32_t kKeyBracketRight = 0xDD;  // ] }
inline constexpr int32_t kKeyQuote = 0xDE;         // ' "

}  // namespace h112
