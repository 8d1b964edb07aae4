// A window system that hands every operation on to another one: a base for
// backends that watch what the machine asks of the window system (tests and
// benchmarks count pumps or drawing through it) and override what they watch.
// Its own pump countdown is never set, so each pump_events polls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace h112 {

class ForwardingPlatform : public Platform {
public:
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    WindowId open_window(const WindowSpec& frame, WindowHandler handler) override {
        return inner_.open_window(frame, std::move(handler));
    }
    void close_window(WindowId w) override { inner_.close_window(w); }
    bool is_open(WindowId w) const override { return inner_.is_open(w); }
    void set_menu_bar(WindowId w, const std::vector<Menu>& menus) override {
        inner_.set_menu_bar(w, menus);
    }
    void add_button(WindowId w, const ControlSpec& b) override { inner_.add_button(w, b); }
    void add_field(WindowId w, const ControlSpec& f) override { inner_.add_field(w, f); }
    std::string field_text(WindowId w, int32_t id) const override { return inner_.field_text(w, id); }
    void set_focus(WindowId w) override { inner_.set_focus(w); }
    std::string clipboard_text() const override { return inner_.clipboard_text(); }
    void draw_text(WindowId w, int32_t x, int32_t y, std::string_view text, Rgb c) override {
        inner_.draw_text(w, x, y, text, c);
    }
    void draw_blanks(WindowId w, int32_t x, int32_t y, int32_t count) override {
        inner_.draw_blanks(w, x, y, count);
    }
    void wait_events() override { inner_.wait_events(); }
    void poll_events() override { inner_.poll_events(); }
    void wait_events_for(std::chrono::microseconds limit) override { inner_.wait_events_for(limit); }
    void play_sound(const std::string& file) override { inner_.play_sound(file); }
    FailureChoice report_failure(const std::string& message, const std::string& give_up) override {
        return inner_.report_failure(message, give_up);
    }

protected:
    Platform& inner_;
};

}  // namespace h112
