// The debug adapter's platform: the headless backend's windows in memory,
// with a look at the adapter's requests wherever the machine looks at its
// window system. The run loop looks after every so many instructions, the
// printer at each pass of a character's delay and a program waiting for a
// key between its turns; so a request reaches the adapter within a fraction
// of a millisecond while the machine runs, and a program that waits for a
// key sleeps until a request comes instead of spinning.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/platform.h"

namespace h112::dap {

class DapPlatform final : public Platform {
  public:
    // The run loop's instructions between two looks: at the machine's full
    // speed a look every tenth of a millisecond or so, and a look costs a
    // test of one flag when nothing has come.
    static constexpr int64_t kInstructionsBetweenLooks = int64_t{1} << 16;

    HeadlessPlatform headless;
    // Called at every look, after the windows' events.
    std::function<void()> on_look;
    // Called when a program waiting for a key may sleep up to `limit`: it
    // returns once something has come or the time has passed.
    std::function<void(std::chrono::microseconds limit)> on_wait;

    WindowId open_window(const WindowFrame& frame, WindowHandler handler) override {
        return headless.open_window(frame, std::move(handler));
    }
    void close_window(WindowId window) override { headless.close_window(window); }
    bool is_open(WindowId window) const override { return headless.is_open(window); }
    void set_menu_bar(WindowId window, const std::vector<Menu>& menus) override {
        headless.set_menu_bar(window, menus);
    }
    void add_button(WindowId window, const ControlPlacement& button) override {
        headless.add_button(window, button);
    }
    void add_field(WindowId window, const ControlPlacement& field) override {
        headless.add_field(window, field);
    }
    std::string field_text(WindowId window, int32_t field_id) const override {
        return headless.field_text(window, field_id);
    }
    void set_focus(WindowId window) override { headless.set_focus(window); }
    std::string clipboard_text() const override { return headless.clipboard_text(); }
    void draw_text(WindowId window, int32_t x, int32_t y, std::string_view text,
                   Rgb color) override {
        headless.draw_text(window, x, y, text, color);
    }
    void draw_blanks(WindowId window, int32_t x, int32_t y, int32_t count) override {
        headless.draw_blanks(window, x, y, count);
    }
    void set_blank_runs(std::span<const BlankRunBounds> runs) override {
        headless.set_blank_runs(runs);
    }
    void play_sound(const std::string& file_name) override { headless.play_sound(file_name); }
    FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                 const std::string& retry) override {
        return headless.report_failure(message, give_up, retry);
    }

    void wait_events() override { headless.wait_events(); }
    void poll_events() override {
        headless.poll_events();
        if (on_look) on_look();
        pump_countdown_ = kInstructionsBetweenLooks;
    }
    bool poll_events_paced(std::chrono::steady_clock::time_point) override {
        poll_events();
        return true;
    }
    void wait_events_for(std::chrono::microseconds limit) override {
        if (on_wait) on_wait(limit);
        poll_events();
    }
};

}  // namespace h112::dap
