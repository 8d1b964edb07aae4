// A window system that hands every operation on to another one: a base for
// backends that watch what the machine asks of the window system (tests and
// benchmarks count pumps or drawing through it) and override what they watch.
// Its pump countdown follows the other one's after every look, so the run
// loop takes the same way through it as through the other backend alone; a
// watcher sees each look in before_poll.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace h112 {

class ForwardingPlatform : public Platform {
  public:
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    WindowId open_window(const WindowFrame& frame, WindowHandler handler) override {
        return inner_.open_window(frame, std::move(handler));
    }
    void close_window(WindowId w) override { inner_.close_window(w); }
    bool is_open(WindowId w) const override { return inner_.is_open(w); }
    void set_menu_bar(WindowId w, const std::vector<Menu>& menus) override {
        inner_.set_menu_bar(w, menus);
    }
    void add_button(WindowId w, const ControlPlacement& b) override { inner_.add_button(w, b); }
    void add_field(WindowId w, const ControlPlacement& f) override { inner_.add_field(w, f); }
    std::string field_text(WindowId w, int32_t id) const override {
        return inner_.field_text(w, id);
    }
    void set_focus(WindowId w) override { inner_.set_focus(w); }
    std::string clipboard_text() const override { return inner_.clipboard_text(); }
    void draw_text(WindowId w, int32_t x, int32_t y, std::string_view text, Rgb c) override {
        inner_.draw_text(w, x, y, text, c);
    }
    void draw_blanks(WindowId w, int32_t x, int32_t y, int32_t count) override {
        inner_.draw_blanks(w, x, y, count);
    }
    void set_blank_runs(std::span<const BlankRunBounds> runs) override {
        inner_.set_blank_runs(runs);
    }
    void wait_events() override {
        inner_.wait_events();
        follow_countdown();
    }
    void poll_events() final {
        before_poll();
        inner_.poll_events();
        follow_countdown();
    }
    bool poll_events_paced(std::chrono::steady_clock::time_point now) final {
        before_poll();
        const bool handled = inner_.poll_events_paced(now);
        follow_countdown();
        return handled;
    }
    void wait_events_for(std::chrono::microseconds limit) override {
        inner_.wait_events_for(limit);
        follow_countdown();
    }
    TimedWait wait_events_until(std::chrono::steady_clock::time_point deadline,
                                std::chrono::steady_clock::time_point& woke) override {
        before_poll();
        const TimedWait waited = inner_.wait_events_until(deadline, woke);
        follow_countdown();
        return waited;
    }
    bool ends_sleeps_for_events() const override { return inner_.ends_sleeps_for_events(); }
    void play_sound(const std::string& file) override { inner_.play_sound(file); }
    FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                 const std::string& retry = "Retry") override {
        return inner_.report_failure(message, give_up, retry);
    }
    FailureChoice ask_before_replacing(const std::string& message, const std::string& keep,
                                       const std::string& replace) override {
        return inner_.ask_before_replacing(message, keep, replace);
    }

  protected:
    // Called at every poll_events, poll_events_paced and wait_events_until, before the other
    // backend looks (or lets a paced pump pass).
    virtual void before_poll() {}

    // Sets the pump countdown after every look of the other backend: by
    // default to the other one's. A backend that paces the looks itself
    // sets its own.
    virtual void follow_countdown() { pump_countdown_ = inner_.pump_calls_before_look(); }

    Platform& inner_;
};

}  // namespace h112
