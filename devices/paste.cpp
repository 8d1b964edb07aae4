#include "devices/paste.h"

#include <string_view>

#include "devices/devices.h"
#include "devices/keyboard.h"

namespace h112 {

namespace {

bool keyboard_idle(const Keyboard& k) {
    return k.line_ready == 0 && k.read_pos == static_cast<int32_t>(k.input_line.size());
}

}  // namespace

void type_pasted(Devices& d) {
    Keyboard& k = d.keyboard;
    // A character that the keyboard drops (the line is full) leaves it idle,
    // so the next one follows at once, as it would under a typist's hands.
    while (keyboard_idle(k) && k.paste_pos < k.paste_pending.size()) {
        const char c = k.paste_pending[k.paste_pos++];
        const int32_t code = static_cast<unsigned char>(c);
        if (c == '\n') {
            // A line end is Enter; the LF of a CR LF pair has already been
            // typed as the CR.
            const bool after_cr = k.paste_pos >= 2 && k.paste_pending[k.paste_pos - 2] == '\r';
            if (!after_cr) keyboard_input(d, kCarriageReturn);
        } else if (keyboard_accepts(code)) {
            keyboard_input(d, code);
        }
    }
    if (k.paste_pos >= k.paste_pending.size()) {
        k.paste_pending.clear();
        k.paste_pos = 0;
    }
}

void begin_paste(Devices& d, std::string_view text) {
    if (d.journal != nullptr && !d.replaying()) d.journal->text_pasted(text);
    d.keyboard.paste_pending.append(text);
    type_pasted(d);
}

}  // namespace h112
