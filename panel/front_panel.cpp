#include "panel/front_panel.h"

#include "cpu/instructions.h"
#include "cpu/run_control.h"
#include "devices/cassette_transfer.h"
#include "devices/cassette_unit.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/video_display.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "panel/panel.h"
#include "panel/panel_geometry.h"
#include "panel/windows.h"
#include "platform/key_codes.h"

namespace h112 {

namespace {

constexpr int32_t kDebuggerKey = kKeyF12;

void focus_panel(Panel& panel) {
    panel.platform.set_focus(panel.windows.panel);
}

int32_t& selected(MachineState& s) {
    switch (s.selected_register) {
        case kSelectA: return s.A;
        case kSelectW: return s.W;
        default: return s.P;
    }
}

// The panel's deposit and examination step P on, wrapping at the end of
// memory, and leave upper_bank as it is.
void advance_panel_address(MachineState& s) {
    s.P = next_address(s.P);
}

// STORE and FETCH: a second press leaves the mode.
void toggle_mode(Panel& panel, int32_t mode, int32_t lamp_x) {
    erase_mode_lamps(panel);
    if (panel.state.panel_mode == mode) {
        panel.state.panel_mode = kNoMode;
    } else {
        panel.state.panel_mode = mode;
        light_lamp(panel, lamp_x, kModeLampsY);
    }
}

void press_load(Panel& panel) {
    MachineState& s = panel.state;
    if (s.panel_mode == kLoadMode || s.panel_mode == kSaveMode) {
        erase_mode_lamps(panel);
        s.panel_mode = kNoMode;
        return;
    }
    if (s.panel_mode == kStoreMode) {
        s.panel_mode = kSaveMode;  // the STORE lamp stays lit
    } else {
        erase_mode_lamps(panel);
        s.panel_mode = kLoadMode;
    }
    light_lamp(panel, kLoadLampX, kModeLampsY);
}

void press_run_stop(Panel& panel) {
    MachineState& s = panel.state;
    erase_mode_lamps(panel);
    s.panel_mode = kNoMode;
    if (s.running == 1) {
        s.running = 0;  // a run ends after the instruction it is executing
    } else {
        light_lamp(panel, kRunStopLampX, kModeLampsY);
        s.running = 1;
    }
}

// A tape transfer has ended: the panel leaves its mode.
void end_transfer(Panel& panel) {
    panel.state.panel_mode = kNoMode;
    erase_mode_lamps(panel);
}

void press_start(Panel& panel) {
    MachineState& s = panel.state;
    if (s.panel_mode == kNoMode) {
        if (s.running == 0) {
            panel.step_in_progress = 1;
            single_step(s, panel.processor);
            panel.step_in_progress = 0;
        } else {
            run_loop(s, panel.processor);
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
    if (s.panel_mode == kLoadMode) {
        cassette_load(panel.devices);
        end_transfer(panel);
        panel.host.tape_loaded(tape_file_name(panel.devices.cassette));
    }
    if (s.panel_mode == kSaveMode && cassette_save(panel.devices)) end_transfer(panel);
    refresh_lamps(panel);
}

void press_master_clear(Panel& panel) {
    MachineState& s = panel.state;
    s.A = 0;
    s.P = 0;
    s.W = 0;
    s.carry = 0;
    s.upper_bank = 0;
    refresh_lamps(panel);
    display_clear(panel.devices);
    keyboard_reset(panel.devices);
    focus_panel(panel);
}

void press_bank_button(Panel& panel) {
    MachineState& s = panel.state;
    if (s.selected_register == kSelectP && s.running == 0) {
        // The bank bit of P: P moves to the same offset of the upper bank,
        // and stays where it is when it already lies there.
        s.P |= kBankBit;
        s.upper_bank = 1;
    }
    if (s.selected_register == kSelectW) {
        if (s.break_address > kBreakWindowClosed) {
            close_break_window(panel);
            s.break_address = kBreakWindowClosed;
        } else {
            s.break_address = kBreakFieldEmpty;
            open_break_window(panel);
        }
    }
    refresh_lamps(panel);
}

// Whether the press changes the machine while it must not: while it runs,
// or inside a single step, which may be pumping events while it prints.
bool machine_busy(const Panel& panel) {
    return panel.state.running == 1 || panel.step_in_progress == 1;
}

// A button's own action; false when the press is refused.
bool press_button(Panel& panel, int32_t id) {
    MachineState& s = panel.state;
    // Every button but RN/STP and the twelve bit buttons hands the keyboard
    // back to the panel first, so typing keeps reaching the teletype.
    const bool gives_focus_back =
        (id >= kRegA && id <= kClear) || (id >= kStore && id <= kBankButton);
    if (gives_focus_back) focus_panel(panel);

    switch (id) {
        case kRegA:
        case kRegP:
        case kRegW: show_selection(panel, id - kRegA + 1); return true;
        case kClear:
            if (machine_busy(panel)) return false;
            switch (s.selected_register) {
                case kSelectA:
                    s.A = 0;
                    s.carry = 0;
                    break;
                case kSelectP:
                    s.P = 0;
                    s.upper_bank = 0;
                    break;
                case kSelectW: s.W = 0; break;
                default: break;
            }
            refresh_lamps(panel);
            return true;
        case kRunStop:
            if (panel.step_in_progress == 1) return false;
            press_run_stop(panel);
            return true;
        case kStore:
            if (machine_busy(panel)) return false;
            toggle_mode(panel, kStoreMode, kStoreLampX);
            return true;
        case kFetch:
            if (machine_busy(panel)) return false;
            toggle_mode(panel, kFetchMode, kFetchLampX);
            return true;
        case kLoad:
            if (machine_busy(panel)) return false;
            press_load(panel);
            return true;
        case kStart:
            if (s.run_in_progress == 1 || panel.step_in_progress == 1) return false;
            press_start(panel);
            return true;
        case kMasterClear:
            if (machine_busy(panel)) return false;
            press_master_clear(panel);
            return true;
        case kBankButton:
            if (panel.step_in_progress == 1 && s.selected_register == kSelectP) return false;
            press_bank_button(panel);
            return true;
        default:
            // The bit buttons have no action of their own; inside a single
            // step they are refused like everything that changes a register.
            return id >= kFirstBitButton && id <= kLastBitButton && panel.step_in_progress == 0;
    }
}

// After every press that was not refused: while the machine is stopped a
// bit button ORs its bit into the selected register, and the lamps are
// redrawn.
void common_ending(Panel& panel, int32_t id) {
    MachineState& s = panel.state;
    if (s.running != 0) return;
    if (id >= kFirstBitButton && id <= kLastBitButton)
        selected(s) |= kBitButtons[static_cast<size_t>(id - kFirstBitButton)].bit;
    refresh_lamps(panel);
}

}  // namespace

void handle_panel_event(Panel& panel, const WindowEvent& e) {
    switch (e.kind) {
        case EventKind::Close:
            // Ends the program when the event loop next looks; a run goes on.
            panel.host.end_event_loop();
            break;
        case EventKind::Control:
            if (press_button(panel, e.value)) common_ending(panel, e.value);
            break;
        case EventKind::Char: key_typed(panel.devices, e.value); break;
        case EventKind::Paste: begin_paste(panel.devices, panel.platform.clipboard_text()); break;
        case EventKind::KeyDown:
            if (e.value == kDebuggerKey) panel.host.open_debugger();
            break;
        case EventKind::MenuPick: break;
    }
}

}  // namespace h112
