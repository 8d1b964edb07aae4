// The web backend: the machine's windows as elements of a page in a
// browser, drawn by the page's script (platform/web/site/page.js) on the
// backend's word.
//
// Each window is a positioned element on a desktop of 1920 x 1020 pixels,
// with a title bar (its caption, and a close box that sends Close) over a
// client area of the frame's size less the bar and the border, which holds
// a canvas, the retained picture, and the window's buttons and fields as
// real buttons and inputs. Text is drawn cell by cell in a fixed cell of
// 8 x 13 pixels, a blank 4 pixels wide, as the headless backend lays it out.
//
// The page queues what the operator does; the pumps take the queue. The
// program runs as one long call that gives the browser its turns from deep
// in its stack (the build's Asyncify): wait_events sleeps until the page
// posts an event, wait_events_for until an event or the limit, and the run
// loop's pump gives the browser a turn once its last one is a few
// milliseconds old, so that a running program never freezes the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace h112 {

class WebPlatform final : public Platform {
  public:
    static constexpr int32_t kGlyphWidth = 8;
    static constexpr int32_t kBlankWidth = 4;
    static constexpr int32_t kGlyphHeight = 13;
    // The run loop's pumps between two looks at the page's queue: about
    // half a millisecond of a running program. Each look ends a quiet
    // stretch of the run loop, so that fewer looks (a tenth of these cost
    // the instruction mix 40 % of its speed) keep it fast; the page gets
    // its turns every kTurnEveryMs all the same.
    static constexpr int64_t kPumpsPerLook = 200000;
    // The longest the page goes without a turn while a program runs.
    static constexpr double kTurnEveryMs = 4.0;

    WebPlatform();

    // --- Platform ---
    WindowId open_window(const WindowFrame& frame, WindowHandler handler) override;
    void close_window(WindowId window) override;
    bool is_open(WindowId window) const override;
    void set_menu_bar(WindowId window, const std::vector<Menu>& menus) override;
    void add_button(WindowId window, const ControlPlacement& button) override;
    void add_field(WindowId window, const ControlPlacement& field) override;
    std::string field_text(WindowId window, int32_t field_id) const override;
    void set_focus(WindowId window) override;
    std::string clipboard_text() const override;
    void draw_text(WindowId window, int32_t x, int32_t y, std::string_view text,
                   Rgb color) override;
    void draw_blanks(WindowId window, int32_t x, int32_t y, int32_t count) override;
    void wait_events() override;
    void poll_events() override;
    bool poll_events_paced(std::chrono::steady_clock::time_point now) override;
    void wait_events_for(std::chrono::microseconds limit) override;
    void play_sound(const std::string& file_name) override;
    FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                 const std::string& retry = "Retry") override;

    // Sleeps for `length` while the browser takes its turns: a timer for a
    // long sleep, one short task after another for a short one (a timer
    // could not end it in time). For the printer delay's clock.
    void sleep_for(std::chrono::nanoseconds length);

    // Tells the page that the files of the working directory may have
    // changed, so that it keeps them now, and shows `note` (if any) to the
    // operator.
    void files_changed(const std::string& note);

  private:
    // Delivers what the page queued; returns whether there was anything.
    bool deliver_queued();
    // A turn for the browser when the last one is kTurnEveryMs old.
    void turn_if_due();

    std::vector<WindowHandler> handlers_;  // id - 1 indexes this; empty once closed
    double last_turn_ms_ = 0;
};

}  // namespace h112
