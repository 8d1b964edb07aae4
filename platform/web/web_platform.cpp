/*
 * Carries the platform calls over to the page's script and brings the operator's events back to
 * the window handlers. Calls that name a window check is_open first, so a closed or unknown id
 * does nothing or yields an empty text. Events wait in the page's queue until a poll or wait
 * function runs deliver_queued, which hands each one to the handler stored for its window.
 * last_turn_ms_ notes when the browser last had time to run, and the polls use it to decide
 * whether another turn is due.
 */
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

// The page's side, in platform/web/web_library.js. Texts go over as a
// pointer and a length; what comes back as text is allocated by the page
// with malloc and freed here.
extern "C" {
int h112web_open_window(const char* caption, int32_t caption_length, int32_t x, int32_t y,
                        int32_t width, int32_t height);
void h112web_close_window(int32_t window);
void h112web_add_menu(int32_t window, const char* title, int32_t title_length);
void h112web_add_menu_item(int32_t window, const char* text, int32_t text_length, int32_t id);
void h112web_clear_menus(int32_t window);
void h112web_add_control(int32_t window, int32_t is_field, const char* label, int32_t label_length,
                         int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
char* h112web_field_text(int32_t window, int32_t id);
void h112web_set_focus(int32_t window);
char* h112web_clipboard_text();
void h112web_draw_text(int32_t window, int32_t x, int32_t y, const char* text, int32_t length,
                       int32_t rgb);
void h112web_fill_white(int32_t window, int32_t x, int32_t y, int32_t width, int32_t height);
// `capacity` counts events, not numbers: `into` needs room for three int32_t per event.
int32_t h112web_take_events(int32_t* into, int32_t capacity);
int32_t h112web_pending();
double h112web_now_ms();
void h112web_wait(double limit_ms);  // asleep until an event, or the limit (< 0: none)
void h112web_turn();                 // one task's time for the browser
void h112web_sleep(double length_ms);
void h112web_play_sound(const char* name, int32_t length);
int32_t h112web_ask(const char* message, int32_t message_length, const char* give_up,
                    int32_t give_up_length, const char* retry, int32_t retry_length);
void h112web_files_changed(const char* note, int32_t length);
}

namespace h112 {

namespace {

int32_t length_of(std::string_view text) {
    // Held at INT32_MAX because the page takes lengths as 32-bit numbers; a longer text is cut,
    // not given a negative length.
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

// A text the page allocated, taken over.
std::string taken(char* text) {
    if (text == nullptr) return {};
    // Copied before the free, and only up to the first zero byte, since no length comes back with
    // the text.
    std::string copy(text);
    std::free(text);
    return copy;
}

}  // namespace

// The clock starts here, so the first turn falls due kTurnEveryMs after construction.
WebPlatform::WebPlatform() : last_turn_ms_(h112web_now_ms()) {}

// --- Windows, menus and controls ---------------------------------------------------

WindowId WebPlatform::open_window(const WindowFrame& frame, WindowHandler handler) {
    const int id = h112web_open_window(frame.caption.data(), length_of(frame.caption), frame.x,
                                       frame.y, frame.width, frame.height);
    // Ids count from 1, so id 3 needs three slots and uses index 2. Slots added in between hold
    // empty handlers, which is_open reads as closed windows.
    if (static_cast<size_t>(id) > handlers_.size()) handlers_.resize(static_cast<size_t>(id));
    handlers_[static_cast<size_t>(id) - 1] = std::move(handler);
    return id;
}

void WebPlatform::close_window(WindowId window) {
    if (!is_open(window)) return;
    // Emptying the slot is what marks the window closed: events still queued for it are then
    // dropped by deliver_queued.
    handlers_[static_cast<size_t>(window) - 1] = nullptr;
    h112web_close_window(window);
}

bool WebPlatform::is_open(WindowId window) const {
    return window > 0 && static_cast<size_t>(window) <= handlers_.size() &&
           handlers_[static_cast<size_t>(window) - 1] != nullptr;
}

void WebPlatform::set_menu_bar(WindowId window, const std::vector<Menu>& menus) {
    if (!is_open(window)) return;
    // The old menus go first, so that a second call replaces the bar and does not add to it.
    h112web_clear_menus(window);
    for (const Menu& menu : menus) {
        h112web_add_menu(window, menu.title.data(), length_of(menu.title));
        for (const MenuItem& item : menu.items)
            h112web_add_menu_item(window, item.text.data(), length_of(item.text), item.id);
    }
}

void WebPlatform::add_button(WindowId window, const ControlPlacement& b) {
    if (!is_open(window)) return;
    h112web_add_control(window, 0, b.label.data(), length_of(b.label), b.id, b.x, b.y, b.width,
                        b.height);
}

void WebPlatform::add_field(WindowId window, const ControlPlacement& f) {
    if (!is_open(window)) return;
    h112web_add_control(window, 1, "", 0, f.id, f.x, f.y, f.width, f.height);
}

std::string WebPlatform::field_text(WindowId window, int32_t field_id) const {
    if (!is_open(window)) return {};
    return taken(h112web_field_text(window, field_id));
}

void WebPlatform::set_focus(WindowId window) {
    if (is_open(window)) h112web_set_focus(window);
}

std::string WebPlatform::clipboard_text() const {
    return taken(h112web_clipboard_text());
}

// --- Drawing -----------------------------------------------------------------------

void WebPlatform::draw_text(WindowId window, int32_t x, int32_t y, std::string_view text,
                            Rgb color) {
    if (!is_open(window) || text.empty()) return;
    // The colour travels as one number, red highest: 255, 128, 0 becomes 0xFF8000.
    h112web_draw_text(window, x, y, text.data(), length_of(text),
                      (color.r << 16) | (color.g << 8) | color.b);
}

void WebPlatform::draw_blanks(WindowId window, int32_t x, int32_t y, int32_t count) {
    if (!is_open(window) || count <= 0) return;
    // The cap keeps the product small, at most 4096 * 4 = 16384 pixels wide; three blanks clear a
    // box of 12 x 13.
    h112web_fill_white(window, x, y, std::min(count, 4096) * kBlankWidth, kGlyphHeight);
}

// --- Events ------------------------------------------------------------------------

bool WebPlatform::deliver_queued() {
    // Kind, window and value of each event, in the order the page saw them.
    constexpr int32_t kBatch = 64;
    int32_t batch[kBatch * 3];
    bool any = false;
    // Asks again until the page has nothing left, so events queued while the handlers run are
    // delivered in this same call.
    for (;;) {
        const int32_t n = h112web_take_events(batch, kBatch);
        if (n <= 0) break;
        any = true;
        for (int32_t i = 0; i < n; ++i) {
            const WindowId window = batch[i * 3 + 1];
            // Checked for each event, because a handler run earlier in the batch may have closed
            // this window.
            if (!is_open(window)) continue;
            const WindowEvent event{static_cast<EventKind>(batch[i * 3]), batch[i * 3 + 2]};
            // The handler may close its own window, or open others.
            const WindowHandler handler = handlers_[static_cast<size_t>(window) - 1];
            // Called through the copy: close_window empties the stored handler and open_window may
            // move the whole vector, either of which would destroy the function while it runs.
            handler(event);
        }
    }
    return any;
}

void WebPlatform::turn_if_due() {
    const double now = h112web_now_ms();
    // With the last turn at 100 ms, a call at 103 does nothing and one at 104 gives a turn.
    if (now - last_turn_ms_ < kTurnEveryMs) return;
    h112web_turn();
    // The clock is read anew, since `now` is older than the turn and would make the next one due
    // too early.
    last_turn_ms_ = h112web_now_ms();
}

void WebPlatform::poll_events() {
    // Any look at the queue restarts the countdown, so the next one is a full kPumpsPerLook away.
    pump_countdown_ = kPumpsPerLook;
    turn_if_due();
    deliver_queued();
}

// The caller's time is not used; turn_if_due reads the page's clock.
bool WebPlatform::poll_events_paced(std::chrono::steady_clock::time_point) {
    pump_countdown_ = kPumpsPerLook;
    turn_if_due();
    return deliver_queued();
}

void WebPlatform::wait_events() {
    // Sleeps only when the queue is empty, so an event that has already arrived is delivered at
    // once.
    if (h112web_pending() == 0) h112web_wait(-1);
    last_turn_ms_ = h112web_now_ms();
    deliver_queued();
    pump_countdown_ = kPumpsPerLook;
}

void WebPlatform::wait_events_for(std::chrono::microseconds limit) {
    // The page counts in milliseconds: a limit of 2500 µs goes over as 2.5.
    if (h112web_pending() == 0) h112web_wait(static_cast<double>(limit.count()) / 1000.0);
    last_turn_ms_ = h112web_now_ms();
    deliver_queued();
    pump_countdown_ = kPumpsPerLook;
}

void WebPlatform::sleep_for(std::chrono::nanoseconds length) {
    if (length.count() <= 0) return;
    // Nanoseconds to milliseconds: 30000 ns becomes 0.03. Events that arrive meanwhile stay
    // queued, as nothing is delivered here.
    h112web_sleep(static_cast<double>(length.count()) / 1e6);
    last_turn_ms_ = h112web_now_ms();
}

// --- Sound, failures, files ---------------------------------------------------------

void WebPlatform::play_sound(const std::string& file_name) {
    h112web_play_sound(file_name.data(), length_of(file_name));
}

FailureChoice WebPlatform::report_failure(const std::string& message, const std::string& give_up,
                                          const std::string& retry) {
    const int32_t answer = h112web_ask(message.data(), length_of(message), give_up.data(),
                                       length_of(give_up), retry.data(), length_of(retry));
    // The time spent on the question must not count towards the next turn.
    last_turn_ms_ = h112web_now_ms();
    // Any answer other than 0 or 1 counts as dismissed.
    switch (answer) {
        case 0: return FailureChoice::Retry;
        case 1: return FailureChoice::GiveUp;
        default: return FailureChoice::Dismissed;
    }
}

void WebPlatform::files_changed(const std::string& note) {
    h112web_files_changed(note.data(), length_of(note));
}

}  // namespace h112
