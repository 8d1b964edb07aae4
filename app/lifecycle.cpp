/*
 * Brings the machine to its start state, pumps events until the loop is ended, and saves memory on
 * the way out. The parts meet in two fields of Machine: event_loop_active, which a Close sets to 0
 * and a dismissed save question sets back to 1, and image_unreadable, which carries a failed load
 * from initialisation to the save. start_up must come first, then run_event_loop, then shut_down,
 * which may enter the loop again.
 */
#include "app/lifecycle.h"

#include "cpu/run_control.h"
#include "panel/lamps.h"
#include "panel/windows.h"
#include "platform/process.h"
#include "storage/memory_image.h"

namespace h112 {

namespace {

// Whether something stands where the memory image is kept.
bool image_exists() {
    return name_taken(kMemoryImageName);
}

}  // namespace

void initialise_machine(Machine& m) {
    MachineState& s = m.state;
    s.upper_bank = 0;
    s.running = 0;
    s.panel_mode = kNoMode;
    s.break_address = kBreakWindowClosed;
    s.A = 0;
    s.P = 0;
    s.W = 0;
    s.carry = 0;
    s.run_in_progress = 0;
    s.instruction_counter = 0;
    choose_speed(s, kStandardSpeed);

    m.devices.keyboard = Keyboard{};
    m.devices.display = DisplayText{};
    m.devices.cassette = CassetteUnit{};

    // An image that is there but cannot be read leaves memory as it was;
    // the shut-down will not save over it without asking.
    const bool loaded = load_memory_image(s.main_memory, m.word_file);
    // Cleared first, so that a reason left by an earlier initialisation does not outlive a good
    // load; a missing image leaves it empty too.
    m.image_unreadable.clear();
    if (!loaded && image_exists()) m.image_unreadable = m.word_file.error();
    show_selection(m.panel, kSelectP);
}

void start_up(Machine& m) {
    m.panel.menu_caption = kMenuCaption;
    m.panel.layout = layout_preset(ScreenSize::Large);
    create_windows(m.panel);
    // Needs the windows made above, since it ends by drawing the lamps.
    initialise_machine(m);
    m.event_loop_active = 1;
    m.platform.set_focus(m.panel.windows.panel);
}

void run_event_loop(Machine& m) {
    do {
        m.platform.wait_events();
    } while (m.event_loop_active != 0);
}

bool save_before_exit(Machine& m) {
    // The file is looked for again: if it has gone since the failed load, there is nothing to
    // replace and no question.
    if (!m.image_unreadable.empty() && image_exists()) {
        switch (m.platform.ask_before_replacing(
            "The memory image could not be read when the machine started:\n" + m.image_unreadable +
                "\nSaving now replaces it with the memory of this session.",
            "Keep the old file and quit", "Save")) {
            case FailureChoice::Retry: break;  // save over it
            case FailureChoice::GiveUp: return true;
            case FailureChoice::Dismissed: m.event_loop_active = 1; return false;
        }
    }
    for (;;) {
        const SaveResult saved = save_memory_image(m.state.main_memory, m.word_file);
        if (saved.ok) return true;
        switch (m.platform.report_failure("The memory image could not be saved.\n" + saved.message,
                                          "Quit without saving")) {
            // Goes on with the for loop, so memory is saved afresh.
            case FailureChoice::Retry: continue;
            case FailureChoice::GiveUp: return true;
            case FailureChoice::Dismissed:
                // Back to the machine, as it was: the next Close tries again.
                m.event_loop_active = 1;
                return false;
        }
    }
}

int shut_down(Machine& m) {
    while (!save_before_exit(m)) run_event_loop(m);
    Windows& w = m.panel.windows;
    // Pointers, so that the stored ids themselves are reset.
    for (WindowId* id :
         {&w.menu, &w.display, &w.panel, &w.cassette, &w.break_window, &w.backdrop}) {
        if (m.platform.is_open(*id)) m.platform.close_window(*id);
        *id = kNoWindow;
    }
    return 0;
}

}  // namespace h112
