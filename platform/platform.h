// The window system as the machine sees it: top-level windows with a menu
// bar, push buttons and edit fields, text drawn into a retained picture,
// keyboard focus, event delivery, sound, and the one question the program
// ever asks its operator. The machine reaches the screen only through this
// interface; it has a Qt backend (the real program) and a headless backend
// (tests and command-line tools).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace h112 {

// --- Events -------------------------------------------------------------------

enum class EventKind : uint8_t {
    Close,     // the operator asks to close the window; the window stays open
    MenuPick,  // value: the menu item id
    Control,   // value: the id of the button clicked or the field that notified
    Char,      // value: the character code of a translated key press
    KeyDown,   // value: the key code of a key that went down
    Paste,     // the operator asked to paste (Ctrl+V, Shift+Insert); see clipboard_text
};

struct WindowEvent {
    EventKind kind;
    int32_t value = 0;
};

// Each window has one handler, fixed when it is opened, which receives the
// events of the window, its menu bar and its controls.
using WindowHandler = std::function<void(const WindowEvent&)>;

// --- Windows, menus and controls ---------------------------------------------------

using WindowId = int32_t;
inline constexpr WindowId kNoWindow = 0;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};

// Outer frame of a top-level window, title bar included, in screen pixels.
struct WindowFrame {
    std::string caption;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct MenuItem {
    std::string text;
    int32_t id = 0;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// A push button (label centred) or a single-line edit field, in client pixels.
struct ControlPlacement {
    std::string label;  // a button's label; a field starts empty
    int32_t id = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// How far a run of `count` blanks that the machine draws to erase must
// reach, and may, in pixels from its start: past the end of a lamp's "###"
// drawn `covers_lamp_at` from its start (kNoLamp: none), at least `covers`,
// and short of `short_of` (0: no bound). The backend chooses the width of a
// blank so that every run meets its bounds.
inline constexpr int32_t kNoLamp = -1;
struct BlankRunBounds {
    int32_t count = 0;
    int32_t covers_lamp_at = kNoLamp;
    int32_t covers = 0;
    int32_t short_of = 0;
};

// The operator's answer to a reported failure: the Retry button, the other
// button (whatever it is named), or neither: the box was closed, Escape was
// pressed, or it ended without a choice. Only GiveUp may give anything up.
enum class FailureChoice : uint8_t { Retry, GiveUp, Dismissed };

class Platform {
  public:
    virtual ~Platform() = default;

    // Windows. A window has a title bar with a close box and a maximise box,
    // no minimise box, no sizing border, a white client area and no owner;
    // it is shown at once. Operations on a window that is not open do nothing.
    virtual WindowId open_window(const WindowFrame& frame, WindowHandler handler) = 0;
    virtual void close_window(WindowId window) = 0;
    virtual bool is_open(WindowId window) const = 0;
    virtual void set_menu_bar(WindowId window, const std::vector<Menu>& menus) = 0;
    virtual void add_button(WindowId window, const ControlPlacement& button) = 0;
    // A bordered field without horizontal scrolling: typing stops when it is full.
    virtual void add_field(WindowId window, const ControlPlacement& field) = 0;
    virtual std::string field_text(WindowId window, int32_t field_id) const = 0;
    virtual void set_focus(WindowId window) = 0;
    // The text on the clipboard, for a Paste event.
    virtual std::string clipboard_text() const { return {}; }

    // Drawing into the window's retained picture, at a client position (the
    // top-left corner of the first character cell), in the default system
    // font, opaque on white: whatever lay under the new cells is covered.
    virtual void draw_text(WindowId window, int32_t x, int32_t y, std::string_view text,
                           Rgb color) = 0;
    // Whitens a strip one text line high from (x, y), as long as `count`
    // blanks. A blank is a fixed width chosen by the backend so that every
    // run the machine draws meets the bounds it was given.
    virtual void draw_blanks(WindowId window, int32_t x, int32_t y, int32_t count) = 0;
    // The runs of blanks the machine draws, and how far each must and may
    // reach. A backend whose blank is fixed may ignore them.
    virtual void set_blank_runs(std::span<const BlankRunBounds> runs) { (void)runs; }

    // Events. `wait_events` blocks until at least one event is pending, then
    // delivers every pending event; `poll_events` delivers every pending
    // event and never blocks. Handlers may call either pump from inside.
    virtual void wait_events() = 0;
    virtual void poll_events() = 0;
    // The printer delay's pump, given the time the delay last read: like
    // poll_events, but a backend may let it pass without a look when its
    // last look is recent enough for every event to reach its handler well
    // within a millisecond all the same. Returns false when it certainly ran
    // no handler.
    virtual bool poll_events_paced(std::chrono::steady_clock::time_point now) {
        (void)now;
        poll_events();
        return true;
    }
    // Waits until an event is pending or `limit` has passed, whichever
    // comes first, then delivers what is pending. For a program that waits
    // for a key: the machine sleeps instead of spinning.
    virtual void wait_events_for(std::chrono::microseconds limit) {
        (void)limit;
        poll_events();
    }

    // Sleeps until `deadline` or until an event is pending, whichever comes
    // first, and delivers what is pending then; `woke` is set to when the
    // first handler began. For the printer delay, which would otherwise
    // sleep many short times for one character. A backend that cannot end
    // a sleep for an event says so in ends_sleeps_for_events, and answers
    // Unable at once, having done nothing.
    enum class TimedWait : uint8_t {
        Unable,   // nothing was done
        Slept,    // the deadline came, and no handler ran
        Handled,  // an event came first and its handler ran
    };
    virtual TimedWait wait_events_until(std::chrono::steady_clock::time_point deadline,
                                        std::chrono::steady_clock::time_point& woke) {
        (void)deadline;
        (void)woke;
        return TimedWait::Unable;
    }
    virtual bool ends_sleeps_for_events() const { return false; }

    // The pump of the run loop, which owes the window system one pump for
    // every instruction: most pumps only count down, and the backend looks
    // at the window system when its countdown runs out (the backend keeps
    // that within a fraction of a millisecond of wall time) or as soon as
    // it knows an event is pending.
    void pump_events() {
        if (--pump_countdown_ <= 0) poll_events();
    }
    // The same as `calls` calls of pump_events, for the run loop, which
    // counts the pumps of a stretch of instructions and hands them over
    // after it; a stretch makes no more of them than
    // pump_calls_before_look allows.
    int64_t pump_calls_before_look() const { return pump_countdown_; }
    void pump_events_counted(int64_t calls) {
        pump_countdown_ -= calls;
        if (pump_countdown_ <= 0) poll_events();
    }

    // Plays a wave file from the working directory in the background; a
    // missing file or a missing sound device gives silence.
    virtual void play_sound(const std::string& file_name) = 0;

    // Tells the operator of a failure that cannot stay silent (a file that
    // cannot be written) and asks whether to try again; `give_up` names the
    // other button ("Quit without saving"), which only a deliberate press
    // answers: Escape and the box's close box answer Dismissed.
    // `retry` names the first button when trying again is not what it does
    // ("Save"). Either way its choice is FailureChoice::Retry.
    virtual FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                         const std::string& retry = "Retry") = 0;
    // The same question where both answers lose something: `replace`
    // (FailureChoice::Retry) writes over a file, `keep` (GiveUp) keeps it
    // and gives up what was to be written. Neither is the default: Enter,
    // like Escape and the close box, answers Dismissed, which loses nothing.
    virtual FailureChoice ask_before_replacing(const std::string& message, const std::string& keep,
                                               const std::string& replace) {
        return report_failure(message, keep, replace);
    }

  protected:
    // pump_events calls left before a poll. Of a type no machine register
    // has, so that counting it down does not make the compiler reload the
    // registers around it.
    int64_t pump_countdown_ = 0;
};

}  // namespace h112
