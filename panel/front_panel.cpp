#include "panel/front_panel.h"

#include "app/machine.h"
#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette_transfer.h"
#include "devices/teletype.h"
#include "devices/video_display.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "panel/windows.h"

namespace h112 {

namespace {

constexpr int32_t kModeLampY = 100;
constexpr int32_t kRunStopLampX = 417, kStoreLampX = 507, kFetchLampX = 597, kLoadLampX = 687;

enum PanelMode : int32_t { kNoMode = 0, kStoreMode = 1, kFetchMode = 2, kLoadMode = 3, kSaveMode = 4 };

void focus_panel(Machine& m) { m.platform.set_focus(m.windows.panel); }

int32_t& selected(MachineState& s) {
    switch (s.selected_register) {
        case 1: return s.A;
        case 3: return s.W;
        default: return s.P;
    }
}

// The panel's deposit and examination step P on, wrapping at the end of
// memory, and leave upper_bank as it is.
void advance_panel_address(MachineState& s) {
    s.P += 1;
    if (s.P == kMemoryWords) s.P = 0;
}

// STORE and FETCH: a second press leaves the mode.
void toggle_mode(Machine& m, int32_t mode, int32_t lamp_x) {
    erase_mode_lamps(m);
    if (m.state.panel_mode == mode) {
        m.state.panel_mode = kNoMode;
    } else {
        m.state.panel_mode = mode;
        light_lamp(m, lamp_x, kModeLampY);
    }
}

void press_load(Machine& m) {
    MachineState& s = m.state;
    if (s.panel_mode == kLoadMode || s.panel_mode == kSaveMode) {
        erase_mode_lamps(m);
        s.panel_mode = kNoMode;
        return;
    }
    if (s.panel_mode == kStoreMode) {
        s.panel_mode = kSaveMode;  // the STORE lamp stays lit
    } else {
        erase_mode_lamps(m);
        s.panel_mode = kLoadMode;
    }
    light_lamp(m, kLoadLampX, kModeLampY);
}

void press_run_stop(Machine& m) {
    MachineState& s = m.state;
    erase_mode_lamps(m);
    s.panel_mode = kNoMode;
    if (s.running == 1) {
        s.running = 0;  // a run ends after the instruction it is executing
    } else {
        light_lamp(m, kRunStopLampX, kModeLampY);
        s.running = 1;
    }
}

void press_start(Machine& m) {
    MachineState& s = m.state;
    if (s.panel_mode == kNoMode) {
        if (s.running == 0) {
            m.step_in_progress = 1;
            step(m);
            m.step_in_progress = 0;
        } else {
            run_loop(m);
        }
    }
    if (s.panel_mode == kStoreMode) {
        detail::word_at(s, s.P) = s.W;
        advance_panel_address(s);
    }
    if (s.panel_mode == kFetchMode) {
        s.W = detail::word_at(s, s.P);
        advance_panel_address(s);
    }
    if (s.panel_mode == kLoadMode) cassette_load(m);
    if (s.panel_mode == kSaveMode) cassette_save(m);
    refresh_lamps(m);
}

void press_master_clear(Machine& m) {
    MachineState& s = m.state;
    s.A = 0;
    s.P = 0;
    s.W = 0;
    s.carry = 0;
    s.upper_bank = 0;
    refresh_lamps(m);
    display_clear(m);
    keyboard_reset(m);
    focus_panel(m);
}

void press_bank_button(Machine& m) {
    MachineState& s = m.state;
    if (s.selected_register == 2 && s.running == 0) {
        // The bank bit of P: P moves to the same offset of the upper bank,
        // and stays where it is when it already lies there.
        s.P |= kBankBit;
        s.upper_bank = 1;
    }
    if (s.selected_register == 3) {
        if (s.break_address > -2) {
            close_break_window(m);
            s.break_address = -2;
        } else {
            s.break_address = -1;
            open_break_window(m);
        }
    }
    refresh_lamps(m);
}

// Whether the press changes the machine while it must not: while it runs,
// or inside a single step, which may be pumping events while it prints.
bool machine_busy(const Machine& m) { return m.state.running == 1 || m.step_in_progress == 1; }

// A button's own action; false when the press is refused.
bool press_button(Machine& m, int32_t id) {
    MachineState& s = m.state;
    // Every button but RN/STP and the twelve bit buttons hands the keyboard
    // back to the panel first, so typing keeps reaching the teletype.
    const bool gives_focus_back = (id >= kRegA && id <= kClear) || (id >= kStore && id <= kBankButton);
    if (gives_focus_back) focus_panel(m);

    switch (id) {
        case kRegA:
        case kRegP:
        case kRegW: show_selection(m, id - kRegA + 1); return true;
        case kClear:
            if (machine_busy(m)) return false;
            switch (s.selected_register) {
                case 1: s.A = 0; s.carry = 0; break;
                case 2: s.P = 0; s.upper_bank = 0; break;
                case 3: s.W = 0; break;
                default: break;
            }
            refresh_lamps(m);
            return true;
        case kRunStop:
            if (m.step_in_progress == 1) return false;
            press_run_stop(m);
            return true;
        case kStore:
            if (machine_busy(m)) return false;
            toggle_mode(m, kStoreMode, kStoreLampX);
            return true;
        case kFetch:
            if (machine_busy(m)) return false;
            toggle_mode(m, kFetchMode, kFetchLampX);
            return true;
        case kLoad:
            if (machine_busy(m)) return false;
            press_load(m);
            return true;
        case kStart:
            if (s.run_in_progress == 1 || m.step_in_progress == 1) return false;
            press_start(m);
            return true;
        case kMasterClear:
            if (machine_busy(m)) return false;
            press_master_clear(m);
            return true;
        case kBankButton:
            if (m.step_in_progress == 1 && s.selected_register == 2) return false;
            press_bank_button(m);
            return true;
        default:
            // The bit buttons have no action of their own; inside a single
            // step they are refused like everything that changes a register.
            return id >= kFirstBitButton && id <= kLastBitButton && m.step_in_progress == 0;
    }
}

// After every press that was not refused: while the machine is stopped a
// bit button ORs its bit into the selected register, and the lamps are
// redrawn.
void common_ending(Machine& m, int32_t id) {
    MachineState& s = m.state;
    if (s.running != 0) return;
    if (id >= kFirstBitButton && id <= kLastBitButton)
        selected(s) |= kBitButtons[static_cast<size_t>(id - kFirstBitButton)].bit;
    refresh_lamps(m);
}

}  // namespace

void handle_panel_event(Machine& m, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close:
            // Ends the program when the event loop next looks; a run goes on.
            m.event_loop_active = 0;
            break;
        case EventKind::Control:
            if (press_button(m, e.value)) common_ending(m, e.value);
            break;
        case EventKind::Char: keyboard_input(m, e.value); break;
        case EventKind::Paste: begin_paste(m, m.platform.clipboard_text()); break;
        case EventKind::MenuPick:
        case EventKind::KeyDown: break;
    }
}

}  // namespace h112
