// The headless backend: windows kept in memory. Each window records what a
// person would see in it (which glyph stands where, in which colour), its
// menus and controls; events are queued by the caller and delivered by the
// pumps; the keyboard focus is tracked as the window system would.
//
// Its font is simple and fixed: every character cell is 13 pixels high and
// 8 pixels wide, a blank 4 pixels wide.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_picture.h"
#include "platform/platform.h"

namespace h112 {

class HeadlessPlatform final : public Platform {
  public:
    static constexpr int32_t kGlyphWidth = HeadlessPicture::kGlyphWidth;
    static constexpr int32_t kBlankWidth = HeadlessPicture::kBlankWidth;
    static constexpr int32_t kGlyphHeight = HeadlessPicture::kGlyphHeight;
    static constexpr int32_t kFieldCharacters = 11;  // what a 100-pixel field holds

    using Glyph = HeadlessGlyph;

    struct Field {
        ControlPlacement control;
        std::string text;
    };

    struct Window {
        WindowFrame frame;
        WindowHandler handler;
        bool open = true;
        std::vector<Menu> menus;
        std::vector<ControlPlacement> buttons;
        std::vector<Field> fields;
        // The retained picture: row (top edge) -> column (left edge) -> glyph.
        HeadlessPicture picture;
    };

    // Where typed keys go: a window, or one of its controls (0: the window).
    struct Focus {
        WindowId window = kNoWindow;
        int32_t control = 0;
        friend bool operator==(const Focus&, const Focus&) = default;
    };

    // --- Platform ---
    WindowId open_window(const WindowFrame& frame, WindowHandler handler) override;
    void close_window(WindowId window) override;
    bool is_open(WindowId window) const override;
    void set_menu_bar(WindowId window, const std::vector<Menu>& menus) override;
    void add_button(WindowId window, const ControlPlacement& button) override;
    void add_field(WindowId window, const ControlPlacement& field) override;
    std::string field_text(WindowId window, int32_t field_id) const override;
    void set_focus(WindowId window) override;
    std::string clipboard_text() const override { return clipboard; }
    void draw_text(WindowId window, int32_t x, int32_t y, std::string_view text,
                   Rgb color) override;
    void draw_blanks(WindowId window, int32_t x, int32_t y, int32_t count) override;
    void wait_events() override;
    void poll_events() override;
    // Delivers what is pending, as poll_events does, every time.
    bool poll_events_paced(std::chrono::steady_clock::time_point now) override;
    // Counts the wait and delivers what is pending; it never sleeps.
    void wait_events_for(std::chrono::microseconds limit) override;
    // Events come only from the program's own thread, so none can arrive
    // during a sleep: with nothing pending, a plain sleep to the deadline.
    TimedWait wait_events_until(std::chrono::steady_clock::time_point deadline,
                                std::chrono::steady_clock::time_point& woke) override;
    bool ends_sleeps_for_events() const override { return true; }
    void play_sound(const std::string& file_name) override;
    FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                 const std::string& retry = "Retry") override;

    // --- What a person does ---
    void post(WindowId window, WindowEvent event);
    // A click on a button or a field of the window: the focus moves to it
    // (a field reports losing and gaining the focus), a button reports the click.
    void click(WindowId window, int32_t control_id);
    // A click in the window's client area: it takes the focus.
    void click_window(WindowId window);
    // A key that types `c`, delivered where the focus is: to the window as
    // KeyDown and Char, into a focused field (which then reports the change),
    // or nowhere when a button holds the focus.
    void type_char(int32_t c);
    void type_text(std::string_view text);
    // Ctrl+V where the focus is: a Paste event for the focused window.
    void paste();
    // Replaces a field's whole text, as selecting it and typing would; the
    // field reports the change.
    void set_field_text(WindowId window, int32_t field_id, std::string text);

    // Called by wait_events when nothing is pending, to let a test feed the
    // next events; a wait that still finds nothing throws, rather than hang.
    std::function<void()> on_idle;

    // --- What a person sees ---
    const Window* window(WindowId id) const;
    std::vector<WindowId> open_windows() const;
    // The newest open window with this caption, or kNoWindow.
    WindowId find_window(std::string_view caption) const;
    Focus focus() const { return focus_; }

    // The glyph whose cell starts at (x, y), if any.
    std::optional<Glyph> glyph_at(WindowId window, int32_t x, int32_t y) const;
    // The glyphs that follow each other cell by cell from (x, y).
    std::string text_at(WindowId window, int32_t x, int32_t y) const;
    // Everything on the row whose top edge is y, in the order of x, with
    // blank gaps given back as blanks.
    std::string row_text(WindowId window, int32_t y) const;
    // A lamp is lit when "###" stands at its position.
    bool lamp_lit(WindowId window, int32_t x, int32_t y) const;

    std::string clipboard;  // what a Paste finds
    std::vector<std::string> sounds_played;
    std::vector<std::string> failures_reported;
    std::vector<std::string> give_up_answers;  // the other answer each report offered
    std::vector<std::string> retry_answers;    // and the first
    // The answers to the reports, in turn; when none is left, failure_answer.
    std::deque<FailureChoice> failure_answers;
    FailureChoice failure_answer = FailureChoice::GiveUp;
    int64_t draw_calls = 0;
    // Off, the windows keep no picture: what is drawn is counted (and seen
    // by on_draw_text), not recorded. For a tool that shows no window.
    bool keep_pictures = true;
    // Called with every text drawn into an open window, before it is drawn.
    std::function<void(WindowId, int32_t x, int32_t y, std::string_view text)> on_draw_text;
    int64_t timed_waits = 0;  // calls of wait_events_for
    // Called at every wait_events_for, before it delivers: a program waits
    // for a key (a command-line tool shows what it has held back).
    std::function<void()> on_timed_wait;

  private:
    Window* find(WindowId id);
    void move_focus(Focus to);
    Field* field(WindowId window, int32_t id);

    std::vector<std::unique_ptr<Window>> windows_;  // id - 1 indexes this
    std::deque<std::pair<WindowId, WindowEvent>> queue_;
    Focus focus_;
};

}  // namespace h112
