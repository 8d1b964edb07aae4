// The teletype keyboard: the type-ahead line and the program's reads of it.

#include "devices/keyboard.h"

#include "devices/devices.h"
#include "devices/paste.h"
#include "devices/teletype.h"

namespace h112 {

namespace {

int32_t exchange_case(int32_t k) {
    if (k >= 'a' && k <= 'z') return k - 32;
    if (k >= 'A' && k <= 'Z') return k + 32;
    return k;
}

int32_t line_length(const Keyboard& k) {
    return static_cast<int32_t>(k.input_line.size());
}

}  // namespace

bool keyboard_accepts(int32_t code) {
    return code == kCarriageReturn || (code >= 32 && code <= 126);
}

void keyboard_input(Devices& d, int32_t code) {
    Keyboard& k = d.keyboard;
    if (k.line_ready != 0) return;  // keys typed while a carriage return waits are lost
    if (!keyboard_accepts(code)) return;
    const int32_t c = exchange_case(code);
    if (c == kCarriageReturn) {
        // Enter discards everything typed and not yet read.
        k.line_ready = 1;
        k.input_line.clear();
        return;
    }
    if (line_length(k) < kMaxInputLength) k.input_line.push_back(static_cast<char>(c));
    if (k.read_pos > line_length(k)) k.read_pos = line_length(k);
}

void key_typed(Devices& d, int32_t code) {
    if (d.journal != nullptr && !d.replaying()) d.journal->key_typed(code);
    keyboard_input(d, code);
}

bool keyboard_read(Devices& d, int32_t device) {
    Keyboard& k = d.keyboard;
    int32_t& a = d.state.A;
    if (k.line_ready != 0) {
        k.input_line.clear();
        k.read_pos = 0;
        a = kReadCarriageReturn;
    } else if (k.read_pos < line_length(k)) {
        a = k.input_line[static_cast<size_t>(k.read_pos)] & 0177;
        k.read_pos += 1;
    } else {
        return false;
    }
    k.line_ready = 0;
    if (device == kTeletypeKeyboard) {
        if (a >= 'a' && a <= 'z') a -= 32;
        if (a != kReadCarriageReturn) a += 0200;
        teletype_print(d, a);
    }
    // The keyboard may have become idle: a paste types its next character.
    type_pasted(d);
    return true;
}

void keyboard_reset(Devices& d) {
    Keyboard& k = d.keyboard;
    k.input_line.clear();
    k.read_pos = 0;
    k.paste_pending.clear();
    k.paste_pos = 0;
}

}  // namespace h112
