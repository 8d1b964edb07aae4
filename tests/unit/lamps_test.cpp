#include <gtest/gtest.h>

#include "panel/controls.h"
#include "panel/lamps.h"
#include "test_machine.h"

namespace h112 {
namespace {

using test::TestMachine;

TEST(Lamps, ShowTheSelectedRegisterWithTheBankLamp) {
    struct Case {
        int32_t reg, A, P, W, carry, upper_bank;
        int32_t bits;
        bool bank;
    };
    const Case cases[] = {
        {2, 0, 4096, 0, 0, 1, 0, true},         // P in the upper bank: bank lamp only
        {2, 0, 4095, 0, 0, 0, 07777, false},    // every bit lamp, no bank lamp
        {1, 0, 0, 0, 1, 0, 0, true},            // A selected: the bank lamp shows carry
        {3, 0, 0, 05, 1, 1, 05, false},         // W selected: the bank lamp stays dark
        {1, 012345, 0, 0, 0, 0, 02345, false},  // only A's low twelve bits show
        {1, -1, 0, 0, 0, 0, 07777, false},
    };
    for (const Case& c : cases) {
        TestMachine t;
        t.s.A = c.A;
        t.s.P = c.P;
        t.s.W = c.W;
        t.s.carry = c.carry;
        t.s.upper_bank = c.upper_bank;
        show_selection(t.m.panel, c.reg);
        SCOPED_TRACE(testing::Message() << "register " << c.reg);
        EXPECT_EQ(t.bit_lamps(), c.bits);
        EXPECT_EQ(t.bank_lamp(), c.bank);
        EXPECT_EQ(t.s.selected_register, c.reg);
    }
}

TEST(Lamps, SelectionMovesAndModeAndRunLampsErase) {
    TestMachine t;
    show_selection(t.m.panel, 1);
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), 55, 100));
    show_selection(t.m.panel, 3);
    EXPECT_FALSE(t.platform.lamp_lit(t.panel(), 55, 100));
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), 237, 100));

    for (int32_t x : {417, 507, 597, 687}) light_lamp(t.m.panel, x, 100);
    light_run_lamp(t.m.panel);
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), 860, 120));
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), 860, 135));
    erase_mode_lamps(t.m.panel);
    for (int32_t x : {417, 507, 597, 687}) EXPECT_FALSE(t.platform.lamp_lit(t.panel(), x, 100));
    // The selection lamp and the run lamp are not part of the mode group.
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), 237, 100));
    EXPECT_TRUE(t.platform.lamp_lit(t.panel(), 860, 120));
    darken_run_lamp(t.m.panel);
    EXPECT_FALSE(t.platform.lamp_lit(t.panel(), 860, 120));
    EXPECT_FALSE(t.platform.lamp_lit(t.panel(), 860, 135));
}

TEST(Lamps, ThrottleHoldsTheRowWhileRunning) {
    TestMachine t;
    show_selection(t.m.panel, 2);
    t.s.running = 1;
    t.s.P = 07777;
    t.s.lamp_refresh_interval = 10;
    t.s.instruction_counter = 9;
    refresh_lamps(t.m.panel);
    EXPECT_EQ(t.bit_lamps(), 0) << "inside the throttle window nothing is drawn";
    EXPECT_EQ(t.s.instruction_counter, 9);
    t.s.instruction_counter = 10;
    refresh_lamps(t.m.panel);
    EXPECT_EQ(t.bit_lamps(), 07777);
    EXPECT_EQ(t.s.instruction_counter, 0);

    t.s.P = 0;
    t.s.instruction_counter = 3;
    t.s.running = 0;  // stopped: every request redraws
    refresh_lamps(t.m.panel);
    EXPECT_EQ(t.bit_lamps(), 0);
    EXPECT_EQ(t.s.instruction_counter, 0);
}

}  // namespace
}  // namespace h112
