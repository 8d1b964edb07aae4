// The windows of the Qt backend: frames, controls, close requests, and
// events delivered from inside handlers.
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include "panel/controls.h"
#include "panel/window_layout.h"
#include "qt_fixture.h"

namespace h112::test {
namespace {

// Checks window frames, controls and event delivery on live backend windows. The QtMachine tests
// compare what create_windows built with the layout constants, while the RecordingPlatform tests
// open bare windows and compare the events their handlers received. A close request is only
// posted, so nothing happens until poll_events() or settle() runs, whereas a triggered menu item
// or clicked button reports at once. Where a handler itself closes a window or pumps, the test
// installs it in `also`, which runs after the event has been recorded.
struct ButtonAt {
    const char* label;
    int32_t id;
    QRect rect;
};

// Gathers the expected buttons from three places in the layout: the operating buttons, the bank
// bit button, and the bit buttons. The bank bit button has its own constant but shares the row and
// square size of the bit buttons.
std::vector<ButtonAt> panel_buttons() {
    std::vector<ButtonAt> all;
    for (const OperatingButton& b : kOperatingButtons)
        all.push_back({b.label,
                       b.id,
                       {b.x, kOperatingButtonY, kOperatingButtonWidth, kOperatingButtonHeight}});
    all.push_back({kBankBitButton.label,
                   kBankBitButton.id,
                   {kBankBitButton.x, kBitButtonY, kBitButtonSize, kBitButtonSize}});
    for (const BitButton& b : kBitButtons)
        all.push_back({b.label, b.id, {b.x, kBitButtonY, kBitButtonSize, kBitButtonSize}});
    return all;
}

TEST_F(QtMachine, PanelHasItsTwentyThreeButtonsWhereTheyBelong) {
    const auto expected = panel_buttons();
    // This counts the layout's entries and the next check counts the real widgets, so a button
    // missing from either side shows up even before the lookups by id.
    ASSERT_EQ(expected.size(), 23u);
    EXPECT_EQ(panel().findChildren<QPushButton*>().size(), 23);
    for (const ButtonAt& b : expected) {
        SCOPED_TRACE(b.label);
        QPushButton* button = panel().button(b.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(b.label));
        EXPECT_EQ(button->geometry(), b.rect);
        EXPECT_TRUE(button->isVisible());
    }
}

TEST_F(QtMachine, WindowsStandWithTheirOuterFrameAtTheLayout) {
    // Only the backdrop stands at a fixed (0, 0); the other four windows take their corner from
    // this preset.
    const WindowLayout at = layout_preset(ScreenSize::Large);
    struct Expected {
        WindowId id;
        const char* caption;
        QRect frame;
    };
    const Expected windows[] = {
        {m.panel.windows.backdrop, kBackdropCaption, {0, 0, kBackdropWidth, kBackdropHeight}},
        {m.panel.windows.menu, kMenuCaption, {at.menu.x, at.menu.y, kMenuWidth, kMenuHeight}},
        {m.panel.windows.display,
         kDisplayCaption,
         {at.display.x, at.display.y, kDisplayWidth, kDisplayHeight}},
        {m.panel.windows.panel, kPanelCaption, {at.panel.x, at.panel.y, kPanelWidth, kPanelHeight}},
        {m.panel.windows.cassette,
         kCassetteCaption,
         {at.cassette.x, at.cassette.y, kCassetteWidth, kCassetteHeight}},
    };
    for (const Expected& w : windows) {
        SCOPED_TRACE(w.caption);
        QtWindow* widget = platform.widget(w.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->windowTitle(), QString::fromLatin1(w.caption));
        // frameGeometry includes the title bar and borders, so the layout's sizes are outer sizes
        // and the client area is smaller wherever the frame has any thickness.
        EXPECT_EQ(widget->frameGeometry(), w.frame);
        EXPECT_TRUE(widget->isVisible());
        // A fixed size, and no minimise box.
        EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
        EXPECT_FALSE(widget->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(widget->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(widget->windowFlags() & Qt::WindowCloseButtonHint);
    }
}

TEST_F(QtMachine, MenuWindowCarriesBothMenusWithTheirItems) {
    QMenuBar* bar = platform.widget(m.panel.windows.menu)->menu_bar();
    ASSERT_NE(bar, nullptr);
    const auto menus = bar->actions();
    // The counts are asserted, not just expected, because the lines below index into these lists.
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "Screen Size");
    EXPECT_EQ(menus[1]->text(), "Speed");
    EXPECT_EQ(menus[0]->menu()->actions().size(), 2);
    ASSERT_EQ(menus[1]->menu()->actions().size(), 7);
    EXPECT_EQ(menus[1]->menu()->actions()[6]->text(), "6 Superfast");
}

TEST_F(QtMachine, CloseRequestOnThePanelEndsTheLoopButLeavesTheWindow) {
    // Set by hand because no loop runs here; the 0 found after the pump can then only come from
    // handling the close request.
    m.event_loop_active = 1;
    request_close(&panel());
    platform.poll_events();
    EXPECT_EQ(m.event_loop_active, 0);
    EXPECT_TRUE(platform.is_open(m.panel.windows.panel));
    EXPECT_TRUE(panel().isVisible());
}

// The value reported is the id given to the item or button, not its position: the second item, at
// index 1, reports 66. No pump is needed before take().
TEST_F(RecordingPlatform, MenuItemAndButtonReportTheirIds) {
    const WindowId w = open();
    platform.set_menu_bar(w, {{"Speed", {{"0 Slowest", 60}, {"6 Superfast", 66}}}});
    platform.add_button(w, {"START", 28, 10, 40, 50, 35});
    platform.widget(w)->menu_bar()->actions()[0]->menu()->actions()[1]->trigger();
    platform.widget(w)->button(28)->click();
    EXPECT_EQ(take(), (std::vector<Delivered>{{w, {EventKind::MenuPick, 66}},
                                              {w, {EventKind::Control, 28}}}));
}

// The handler closes the window while that window's own event is still being delivered. Exactly
// one event is expected, so close_window must not raise a second Close.
TEST_F(RecordingPlatform, WindowClosedByItsOwnHandlerGoesAway) {
    const WindowId w = open();
    also = [this](WindowId id, const WindowEvent& e) {
        if (e.kind == EventKind::Close) platform.close_window(id);
    };
    request_close(platform.widget(w));
    settle();
    EXPECT_FALSE(platform.is_open(w));
    EXPECT_EQ(platform.widget(w), nullptr);
    EXPECT_EQ(take().size(), 1u);
    // Everything on a closed window is refused quietly.
    platform.draw_text(w, 0, 0, "###", kBlack);
    platform.add_button(w, {"X", 1, 0, 0, 10, 10});
    // A closed window's field reads as empty text, and closing the same window again is accepted.
    EXPECT_EQ(platform.field_text(w, 44), "");
    platform.close_window(w);
}

// Three requests are queued but the test pumps only once. The first handler runs at depth 0 and
// pumps, which delivers b's request at depth 1, whose pump delivers a's second one at depth 2. A
// pump that held events back until the handler returned would give depths 0, 0, 0 instead.
TEST_F(RecordingPlatform, HandlerThatPumpsReceivesTheNextEventsInside) {
    const WindowId a = open();
    const WindowId b = open({"Other", 600, 100, 200, 100});
    int depth = 0;
    std::vector<int> depth_seen;
    also = [&](WindowId, const WindowEvent&) {
        // Noted before the increment, so each entry is the number of handlers already running.
        depth_seen.push_back(depth);
        ++depth;
        platform.poll_events();
        --depth;
    };
    request_close(platform.widget(a));
    request_close(platform.widget(b));
    request_close(platform.widget(a));
    platform.poll_events();
    EXPECT_EQ(take(),
              (std::vector<Delivered>{
                  {a, {EventKind::Close}}, {b, {EventKind::Close}}, {a, {EventKind::Close}}}));
    EXPECT_EQ(depth_seen, (std::vector<int>{0, 1, 2}));
}

TEST_F(RecordingPlatform, WindowsOpenedLaterKeepTheirFrameToo) {
    // The second window starts from the frame learned on the first.
    const QRect frames[] = {{100, 100, 400, 200}, {300, 400, 200, 70}};
    // The earlier window stays open while the next one is opened, and each frame is checked
    // straight after opening, with no pump in between.
    for (const QRect& f : frames) {
        const WindowId w = open({"Framed", f.x(), f.y(), f.width(), f.height()});
        EXPECT_EQ(platform.widget(w)->frameGeometry(), f);
    }
}

TEST_F(RecordingPlatform, AFrameThatWouldLeaveTheScreenStandsJustInside) {
    // The tests' screen is 1920 x 1080.
    struct Case {
        QRect asked, placed;
    };
    // A frame is moved, never shrunk, and each axis is treated alone. In the first case 1800 + 200
    // = 2000 passes 1920, so x becomes 1920 - 200 = 1720, and 1050 + 70 = 1120 passes 1080, so y
    // becomes 1010. In the second only x is off the screen, so -30 becomes 0 and y stays 500.
    const Case cases[] = {
        {{1800, 1050, 200, 70}, {1720, 1010, 200, 70}},
        {{-30, 500, 300, 45}, {0, 500, 300, 45}},
        {{1240, 800, 200, 70}, {1240, 800, 200, 70}},  // it fits: as asked
    };
    for (const Case& c : cases) {
        const WindowId w =
            open({"Placed", c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height()});
        EXPECT_EQ(platform.widget(w)->frameGeometry(), c.placed);
    }
}

}  // namespace
}  // namespace h112::test
