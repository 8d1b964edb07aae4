// The front panel, operated through the headless backend as an operator
// would: clicks on the buttons, in each run state and panel mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "cpu/run_control.h"
#include "devices/keyboard.h"
#include "devices/paste.h"
#include "devices/teletype.h"
#include "devices/video_display.h"
#include "panel/break_window.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "platform/key_codes.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TempDir;
using test::TestMachine;

// A stopped machine with REG P selected, and what an operator does to it,
// in a working directory of its own (START may read and write tapes).
struct Panel {
    Panel() { show_selection(m.panel, 2); }

    TempDir dir{"panel"};
    test::ScopedWorkingDirectory cwd{dir.dir()};

    // A click on a panel button, handled at once.
    void press(int32_t id) {
        t.platform.click(t.panel(), id);
        t.platform.poll_events();
    }
    void press_all(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) press(id);
    }

    bool lamp(int32_t x, int32_t y = kModeLampsY) const { return t.lamp(x, y); }
    std::vector<bool> mode_lamps() const { return t.mode_lamps(); }
    int32_t lamp_row() const { return t.lamp_row(); }

    // Queues presses to be handled inside the run that START begins, then
    // START: the run loop delivers them at its first pump. The program is a
    // jump to itself at 0200, so only RN/STP (queued last) ends the run.
    void during_run(std::initializer_list<int32_t> ids) {
        t.load(0200, {01600});  // JMP 0200
        s.P = 0200;
        if (s.running == 0) press(kRunStop);
        t.platform.click(t.panel(), kStart);
        for (int32_t id : ids) t.platform.click(t.panel(), id);
        t.platform.click(t.panel(), kRunStop);
        t.platform.poll_events();
        ASSERT_EQ(s.running, 0);
        ASSERT_EQ(s.run_in_progress, 0);
    }

    TestMachine t;
    Machine& m = t.m;
    MachineState& s = t.s;
};

class FrontPanel : public ::testing::Test, public Panel {};

// panel_mode while the machine is stopped: every transition, and the mode
// lamps that go with the new mode.
TEST_F(FrontPanel, ModeTransitionsWhileStopped) {
    const std::vector<std::vector<int32_t>> reach = {
        {}, {kStore}, {kFetch}, {kLoad}, {kStore, kLoad}};
    const int32_t presses[] = {kStore, kFetch, kLoad, kRunStop, kStart};
    // to[from][press], columns in the order of `presses`
    const int32_t to[5][5] = {
        {1, 2, 3, 0, 0}, {0, 2, 4, 0, 1}, {1, 0, 3, 0, 2}, {1, 2, 0, 0, 0}, {1, 2, 0, 0, 0}};
    const std::vector<bool> lamps_of_mode[] = {{false, false, false, false},
                                               {false, true, false, false},
                                               {false, false, true, false},
                                               {false, false, false, true},
                                               {false, true, false, true}};
    for (int32_t from = 0; from < 5; ++from) {
        for (int32_t i = 0; i < 5; ++i) {
            Panel f;  // each cell from a fresh machine
            for (int32_t id : reach[static_cast<size_t>(from)]) f.press(id);
            ASSERT_EQ(f.s.panel_mode, from);
            f.press(presses[i]);
            SCOPED_TRACE(testing::Message() << "mode " << from << ", press " << presses[i]);
            EXPECT_EQ(f.s.panel_mode, to[from][i]);
            std::vector<bool> want = lamps_of_mode[to[from][i]];
            if (presses[i] == kRunStop) {
                want[0] = true;  // RN/STP switched to run mode
                EXPECT_EQ(f.s.running, 1);
            }
            EXPECT_EQ(f.mode_lamps(), want);
        }
    }
}

TEST_F(FrontPanel, DepositAndExamineStepThroughMemory) {
    press_all({kRegW, kClear, 31, 42});  // W = 04001
    press_all({kRegP, kClear, 34});      // P = 0400
    press(kStore);
    press(kStart);
    press(kStart);
    EXPECT_EQ(s.main_memory[0400], 04001);
    EXPECT_EQ(s.main_memory[0401], 04001);
    EXPECT_EQ(s.P, 0402);
    EXPECT_EQ(lamp_row(), 0402) << "the lamps show P after each deposit";

    press(kFetch);  // leaves STORE for FETCH
    s.main_memory[0402] = 01234;
    press(kStart);
    EXPECT_EQ(s.W, 01234);
    EXPECT_EQ(s.P, 0403);
}

TEST_F(FrontPanel, DepositAndExamineWrapWithoutTouchingTheBank) {
    s.P = 8191;
    s.upper_bank = 1;
    s.W = 0777;
    press(kStore);
    press(kStart);
    EXPECT_EQ(s.main_memory[8191], 0777);
    EXPECT_EQ(s.P, 0);
    EXPECT_EQ(s.upper_bank, 1);

    press(kFetch);
    s.P = 4095;
    s.upper_bank = 0;
    s.main_memory[4095] = 5000;  // a word a file put there comes back unchanged
    press(kStart);
    EXPECT_EQ(s.W, 5000);
    EXPECT_EQ(s.P, 4096);
    EXPECT_EQ(s.upper_bank, 0);
}

TEST_F(FrontPanel, StartSingleStepsWhenStopped) {
    t.load(0200, {0060, 02203, 0, 5});  // CLA; ADD 0203; HLT
    s.P = 0200;
    s.A = 7;
    press(kStart);
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(s.P, 0201);
    press(kStart);
    EXPECT_EQ(s.A, 5);
    EXPECT_EQ(s.P, 0202);
    EXPECT_EQ(s.run_in_progress, 0);
}

TEST_F(FrontPanel, PressesInsideAPrintingSingleStepAreRefused) {
    t.load(0, {04202, 0, 0060});  // print A (skips the next word); CLA
    s.A = 0101;
    s.print_delay = 1;
    press(kRegA);
    // Queued behind the START: the printer delay of the step pumps them.
    t.platform.click(t.panel(), kStart);
    t.platform.click(t.panel(), kStart);
    t.platform.click(t.panel(), 42);
    t.platform.click(t.panel(), kClear);
    t.platform.click(t.panel(), kRunStop);
    t.platform.click(t.panel(), kRegW);  // looking is allowed
    t.platform.poll_events();
    EXPECT_EQ(s.P, 2) << "only the printing instruction ran";
    EXPECT_EQ(s.A, 0101) << "no bit was set and nothing cleared inside the step";
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.selected_register, 3);
    EXPECT_EQ(m.panel.step_in_progress, 0);
    press(kStart);
    EXPECT_EQ(s.A, 0) << "after the step, START steps again";
}

TEST_F(FrontPanel, RunStopThenStartRunsUntilHalt) {
    t.load(0200, {0060, 02205, 02205, 01206, 0, 3, 0});  // A = 3 + 3, stored at 0206
    s.P = 0200;
    press(kStore);  // RN/STP leaves any mode
    press(kRunStop);
    EXPECT_EQ(s.panel_mode, 0);
    EXPECT_TRUE(lamp(kRunStopLampX));
    press(kStart);
    EXPECT_EQ(s.main_memory[0206], 6);
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.P, 0205);
    EXPECT_EQ(mode_lamps(), std::vector<bool>(4, false));
    EXPECT_FALSE(lamp(kRunLampX, kRunLampY1));
    EXPECT_EQ(lamp_row(), 0205) << "the lamps are redrawn when the run ends";
}

TEST_F(FrontPanel, RefusedWhileRunningOrReady) {
    struct Case {
        const char* name;
        int32_t id;
    };
    const Case cases[] = {{"CLEAR", kClear}, {"STORE", kStore},       {"FETCH", kFetch},
                          {"LOAD", kLoad},   {"M CLR", kMasterClear}, {"bit 12", 31},
                          {"bit 1", 42}};
    for (const Case& c : cases) {
        for (bool in_run : {false, true}) {
            Panel f;
            f.s.A = 5;
            f.s.W = 6;
            f.press(kRegA);
            if (in_run) {
                f.during_run({c.id});
            } else {
                f.press(kRunStop);  // ready to run
                f.press(c.id);
                f.press(kRunStop);
            }
            SCOPED_TRACE(testing::Message()
                         << c.name << (in_run ? " during a run" : " when ready"));
            EXPECT_EQ(f.s.A, 5);
            EXPECT_EQ(f.s.W, in_run ? 01600 : 6);
            EXPECT_EQ(f.s.panel_mode, 0);
            EXPECT_EQ(f.mode_lamps(), std::vector<bool>(4, false));
        }
    }
}

TEST_F(FrontPanel, SelectionWhileReadyMovesOnlyTheSelectionLamp) {
    s.P = 0123;
    s.A = 07;
    press(kRegP);
    press(kRunStop);
    press(kRegA);
    EXPECT_EQ(s.selected_register, 1);
    EXPECT_TRUE(lamp(55));
    EXPECT_FALSE(t.selection_lamp(kSelectP));
    EXPECT_EQ(lamp_row(), 0123) << "the row keeps showing P until a refresh gets through";
    press(kRunStop);  // stopped again: the common ending redraws
    EXPECT_EQ(lamp_row(), 07);
}

TEST_F(FrontPanel, RunStopDuringARunStopsIt) {
    during_run({});
    EXPECT_EQ(s.P, 0200);
    EXPECT_FALSE(lamp(kRunLampX, kRunLampY1));
    EXPECT_FALSE(lamp(kRunLampX, kRunLampY2));
    EXPECT_EQ(mode_lamps(), std::vector<bool>(4, false));
}

TEST_F(FrontPanel, StartDuringARunIsIgnored) {
    // Every run lights the run lamp as it begins: a START that was not
    // refused would begin a run of its own inside the first.
    int32_t runs_begun = 0;
    t.platform.on_draw_text = [&](WindowId w, int32_t x, int32_t y, std::string_view text) {
        if (w == t.panel() && x == kRunLampX && y == kRunLampY1 && text == "###") ++runs_begun;
    };
    during_run({kStart, kStart});
    EXPECT_EQ(s.run_in_progress, 0);
    EXPECT_EQ(s.panel_mode, 0);
    EXPECT_EQ(runs_begun, 1);
}

TEST_F(FrontPanel, SelectionAndBreakToggleActDuringARun) {
    press(kRegW);
    during_run({kRegA, kBankButton, kRegW, kBankButton});
    EXPECT_EQ(s.selected_register, 3);
    EXPECT_EQ(s.break_address, -1);
    EXPECT_TRUE(t.platform.is_open(m.panel.windows.break_window));
}

TEST_F(FrontPanel, BitButtonsOrIntoTheSelectedRegister) {
    press_all({kRegA, 31, 33, 42, 42});
    EXPECT_EQ(s.A, 05001);
    press_all({kRegW, 36});
    EXPECT_EQ(s.W, 0100);
    press_all({kRegP, 41});
    EXPECT_EQ(s.P, 02);
    EXPECT_EQ(lamp_row(), 02);
    press(kClear);
    EXPECT_EQ(s.P, 0);
    EXPECT_EQ(s.A, 05001) << "CLEAR clears only the selected register";
}

TEST_F(FrontPanel, ClearClearsTheRegisterAndItsFlag) {
    s.A = 07777;
    s.carry = 1;
    s.P = 5000;
    s.upper_bank = 1;
    s.W = 3;
    press_all({kRegA, kClear});
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(s.carry, 0);
    EXPECT_EQ(s.upper_bank, 1);
    press_all({kRegP, kClear});
    EXPECT_EQ(s.P, 0);
    EXPECT_EQ(s.upper_bank, 0);
    EXPECT_EQ(s.W, 3);
}

TEST_F(FrontPanel, BankButtonSetsTheBankBitOfP) {
    s.P = 100;
    press(kBankButton);
    EXPECT_EQ(s.P, 100 + 4096);
    EXPECT_EQ(s.upper_bank, 1);
    EXPECT_EQ(lamp_row(), 010000 | 0144) << "bank lamp lit, bit lamps still 0144";
    press(kBankButton);  // already in the upper bank: P stays within memory
    EXPECT_EQ(s.P, 100 + 4096);

    press(kRegA);
    s.A = 3;
    press(kBankButton);  // with A selected "13" changes nothing
    EXPECT_EQ(s.A, 3);
    EXPECT_EQ(s.P, 100 + 4096);

    press_all({kRegP, kRunStop, kBankButton});  // ready to run: nothing
    EXPECT_EQ(s.P, 100 + 4096);
}

TEST_F(FrontPanel, BankButtonWithWTogglesTheBreakWindow) {
    press_all({kRegW, kBankButton});
    EXPECT_EQ(s.break_address, -1);
    const WindowId brk = m.panel.windows.break_window;
    ASSERT_TRUE(t.platform.is_open(brk));
    const auto* w = t.platform.window(brk);
    EXPECT_EQ(w->frame.caption, "Break");
    EXPECT_EQ(w->frame.x, 500);
    EXPECT_EQ(w->frame.y, 800);
    ASSERT_EQ(w->fields.size(), 1u);
    EXPECT_EQ(w->fields[0].control.id, kBreakFieldId);
    EXPECT_EQ(w->fields[0].text, "");

    t.platform.set_field_text(brk, kBreakFieldId, "17");
    t.platform.poll_events();
    EXPECT_EQ(s.break_address, 15);

    press(kBankButton);
    EXPECT_EQ(s.break_address, -2);
    EXPECT_FALSE(t.platform.is_open(brk));
}

TEST_F(FrontPanel, MasterClearClearsRegistersButNotModesOrMemory) {
    // Something on the display and in the type-ahead line.
    display_write(m.devices, 'X');
    keyboard_input(m.devices, 'k');
    ASSERT_EQ(t.platform.text_at(t.display(), 0, 0), "X");
    s.A = 1;
    s.P = 5000;
    s.W = 3;
    s.carry = 1;
    s.upper_bank = 1;
    s.main_memory[7] = 7;
    s.break_address = 0100;
    press(kStore);
    press(kMasterClear);
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(s.P, 0);
    EXPECT_EQ(s.W, 0);
    EXPECT_EQ(s.carry, 0);
    EXPECT_EQ(s.upper_bank, 0);
    EXPECT_EQ(s.main_memory[7], 7);
    EXPECT_EQ(s.panel_mode, 1);
    EXPECT_TRUE(lamp(kStoreLampX));
    EXPECT_EQ(s.break_address, 0100);
    EXPECT_EQ(t.platform.focus().window, t.panel());
    EXPECT_EQ(t.platform.focus().control, 0);
    // The display is cleared, in its picture and its text, and so is the keyboard.
    EXPECT_EQ(t.platform.text_at(t.display(), 0, 0), "");
    EXPECT_EQ(m.devices.display.display_lines[0], "");
    EXPECT_EQ(m.devices.display.cursor_x, 0);
    EXPECT_TRUE(m.devices.keyboard.input_line.empty());
}

TEST_F(FrontPanel, FocusReturnsToThePanelExceptForRunStopAndBits) {
    for (int32_t id = kRegA; id <= kLastBitButton; ++id) {
        Panel f;
        f.press(id);
        const bool keeps = id == kRunStop || id >= kFirstBitButton;
        SCOPED_TRACE(testing::Message() << "button " << id);
        EXPECT_EQ(f.t.platform.focus().window, f.t.panel());
        EXPECT_EQ(f.t.platform.focus().control, keeps ? id : 0);
        if (f.s.running == 1) f.press(kRunStop);
    }
}

TEST_F(FrontPanel, LoadAndSaveModesEndAtStart) {
    press(kLoad);  // no tape: nothing loaded
    s.A = 5;
    press(kStart);
    EXPECT_EQ(s.panel_mode, 0);
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(mode_lamps(), std::vector<bool>(4, false));

    // STORE, LOAD: the save of A words from P.
    t.load(0100, {7, 8});
    s.P = 0100;
    s.A = 2;
    press_all({kStore, kLoad});
    EXPECT_EQ(mode_lamps(), (std::vector<bool>{false, true, false, true}));
    press(kStart);
    EXPECT_EQ(dir.contents("cassette.112"), " 0  64  2  64  7  8 ");
    EXPECT_EQ(s.panel_mode, 0);
    EXPECT_EQ(s.A, 0);
    EXPECT_EQ(mode_lamps(), std::vector<bool>(4, false));
}

TEST_F(FrontPanel, KeysAndPastesReachTheKeyboardFromBothWindows) {
    for (WindowId w : {t.panel(), t.display()}) {
        Panel f;
        const WindowId target = w == t.panel() ? f.t.panel() : f.t.display();
        f.t.platform.click_window(target);
        f.t.platform.type_text("q");
        f.t.platform.poll_events();
        EXPECT_EQ(f.m.devices.keyboard.input_line, "Q");
        ASSERT_TRUE(keyboard_read(f.m.devices, kPlainKeyboard));

        f.t.platform.clipboard = "ab\n";
        f.t.platform.paste();
        f.t.platform.poll_events();
        std::string read;
        while (keyboard_read(f.m.devices, kPlainKeyboard)) read += static_cast<char>(f.s.A);
        EXPECT_EQ(read, "AB\215") << "typed one by one as the program reads them";
    }
}

// F12 at the panel asks for the Debugger; no other key does, nor F12 at
// the display, and none of them types.
TEST_F(FrontPanel, F12AtThePanelAsksForTheDebugger) {
    int requests = 0;
    m.debugger_requested = [&requests] { ++requests; };
    for (int32_t n = 1; n <= kFunctionKeys; ++n) {
        t.platform.post(t.panel(), {EventKind::KeyDown, function_key(n)});
        t.platform.post(t.display(), {EventKind::KeyDown, function_key(n)});
        t.platform.poll_events();
        EXPECT_EQ(requests, n < 12 ? 0 : 1) << "after F" << n;
    }
    for (const int32_t key : {kKeyEnter, kKeyEscape, int32_t{'D'}, kKeypad0 + 2, kKeyF12 + 1})
        t.platform.post(t.panel(), {EventKind::KeyDown, key});
    t.platform.poll_events();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(m.devices.keyboard.input_line, "");
}

TEST_F(FrontPanel, KeysDoNotReachTheKeyboardWhileAButtonHasTheFocus) {
    press(kRunStop);
    t.platform.type_text("x");
    t.platform.poll_events();
    EXPECT_EQ(m.devices.keyboard.input_line, "");
    press(kRegA);  // hands the focus back
    t.platform.type_text("x");
    t.platform.poll_events();
    EXPECT_EQ(m.devices.keyboard.input_line, "X");
}

TEST(BreakField, TextToAddress) {
    struct Case {
        const char* text;
        int32_t address;
    };
    const Case cases[] = {
        {"17", 15},   {"777", 511}, {"17777", 8191}, {"20000", 8192}, {"19", 17},  {"017", 15},
        {"-17", 15},  {" 7", 7},    {"\t7", 7},      {"7abc", 7},     {"abc", 0},  {"+7", 0},
        {"12.5", 10}, {"13.5", 12}, {"", -1},        {"0", 0},        {"1.51", 2}, {"- 5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(break_address_from_text(c.text), c.address) << "text '" << c.text << "'";

    // Beyond the 32-bit range: an address far past memory, never a match.
    for (const char* huge : {"99999999999999999999", "-99999999999999999999", "2147483648"}) {
        EXPECT_GT(break_address_from_text(huge), 8191) << huge;
    }
    EXPECT_EQ(break_address_from_text(std::string(300, '1')),
              break_address_from_text(std::string(254, '1')))
        << "only the first 254 characters count";
}

TEST_F(FrontPanel, BreakFieldFollowsTyping) {
    press_all({kRegW, kBankButton});
    const WindowId brk = m.panel.windows.break_window;
    t.platform.click(brk, kBreakFieldId);
    t.platform.type_text("1");
    t.platform.poll_events();
    EXPECT_EQ(s.break_address, 1);
    t.platform.type_text("7");
    t.platform.poll_events();
    EXPECT_EQ(s.break_address, 15);
    t.platform.type_char(8);
    t.platform.type_char(8);
    t.platform.poll_events();
    EXPECT_EQ(s.break_address, -1);

    t.platform.post(brk, {EventKind::Close});
    t.platform.poll_events();
    EXPECT_EQ(s.break_address, -2);
    EXPECT_FALSE(t.platform.is_open(brk));
    EXPECT_EQ(m.event_loop_active, 0) << "closing the BreakWindow does not end the program";
}

TEST_F(FrontPanel, BreakAddressStopsARunAndStartPassesIt) {
    t.load(0200, {0060, 02210, 02210, 02210, 0, 0, 0, 0, 1});  // A += 1 three times
    s.P = 0200;
    s.break_address = 0202;
    press(kRunStop);
    press(kStart);
    EXPECT_EQ(s.P, 0202);
    EXPECT_EQ(s.A, 1) << "the instruction at the break address has not run";
    press(kRunStop);
    press(kStart);
    EXPECT_EQ(s.A, 3);
    EXPECT_EQ(s.P, 0205);
}

// Each Speed item sets both values of its preset (their numbers are
// checked against the machine's in the run-control tests).
TEST_F(FrontPanel, SpeedMenuSetsBothValues) {
    int32_t id = kMenuSpeed0;
    for (const SpeedPreset& preset : kSpeedPresets) {
        SCOPED_TRACE(preset.label);
        t.platform.post(m.panel.windows.menu, {EventKind::MenuPick, id++});
        t.platform.poll_events();
        EXPECT_EQ(s.lamp_refresh_interval, preset.lamp_refresh_interval);
        EXPECT_EQ(s.print_delay, preset.print_delay);
        EXPECT_EQ(t.platform.focus(), (HeadlessPlatform::Focus{t.panel(), 0}));
    }
    EXPECT_EQ(id, kMenuSpeed6 + 1);
}

TEST_F(FrontPanel, ScreenSizeOpensASecondSetAndReloadsMemory) {
    dir.put("mainmem.112", " 11  22 ");
    s.main_memory[0] = 99;
    s.main_memory[5] = 55;
    s.running = 1;
    s.lamp_refresh_interval = 1;
    const WindowId first_panel = t.panel();

    t.platform.post(m.panel.windows.menu, {EventKind::MenuPick, kMenuSmall});
    t.platform.poll_events();

    EXPECT_EQ(s.main_memory[0], 11);
    EXPECT_EQ(s.main_memory[1], 22);
    EXPECT_EQ(s.main_memory[5], 0);
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.lamp_refresh_interval, 8013);
    EXPECT_EQ(s.selected_register, 2);
    EXPECT_NE(t.panel(), first_panel);
    EXPECT_TRUE(t.platform.is_open(first_panel)) << "the first set stays open";
    const auto* panel = t.platform.window(t.panel());
    EXPECT_EQ(panel->frame.x, 135);
    EXPECT_EQ(panel->frame.y, 510);
    EXPECT_EQ(t.platform.focus(), (HeadlessPlatform::Focus{t.panel(), 0}));
    EXPECT_TRUE(t.selection_lamp(kSelectP)) << "REG P selected in the new panel";

    // The old set's buttons still act on the one machine.
    t.platform.click(first_panel, kRegA);
    t.platform.poll_events();
    EXPECT_EQ(s.selected_register, 1);
}

}  // namespace
}  // namespace h112
