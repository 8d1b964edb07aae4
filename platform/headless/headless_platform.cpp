/*
 * Runs windows without a screen: opening, drawing and controls change data in memory, and calls
 * such as click() and type_char() play the user's part. What the user does becomes events in one
 * queue, filled through post(), and a window's handler sees them only when one of the poll or wait
 * calls drains it. Posting sets the pump countdown to 0, and draining sets it to the largest
 * value. Drawing goes to each window's picture, where glyph_at(), text_at() and row_text() read it
 * back, as long as keep_pictures is on.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/key_codes.h"

namespace h112 {

HeadlessPlatform::Window* HeadlessPlatform::find(WindowId id) {
    // Ids count from 1, so id 1 is windows_[0]. An id out of range and a closed window both give
    // nullptr, which callers take as nothing to do.
    if (id < 1 || id > static_cast<WindowId>(windows_.size())) return nullptr;
    Window* w = windows_[static_cast<size_t>(id - 1)].get();
    return w->open ? w : nullptr;
}

const HeadlessPlatform::Window* HeadlessPlatform::window(WindowId id) const {
    return const_cast<HeadlessPlatform*>(this)->find(id);
}

WindowId HeadlessPlatform::open_window(const WindowFrame& frame, WindowHandler handler) {
    auto w = std::make_unique<Window>();
    w->frame = frame;
    w->handler = std::move(handler);
    windows_.push_back(std::move(w));
    return static_cast<WindowId>(windows_.size());
}

void HeadlessPlatform::close_window(WindowId id) {
    Window* w = find(id);
    if (w == nullptr) return;
    // The entry stays in windows_, because ids are positions there: removing it would shift the
    // ids of later windows.
    w->open = false;
    // The focus is reset directly, not through move_focus(), so a field of the closing window
    // reports no loss of focus.
    if (focus_.window == id) focus_ = {};
    std::erase_if(queue_, [id](const auto& queued) { return queued.first == id; });
}

bool HeadlessPlatform::is_open(WindowId id) const {
    return window(id) != nullptr;
}

void HeadlessPlatform::set_menu_bar(WindowId id, const std::vector<Menu>& menus) {
    if (Window* w = find(id)) w->menus = menus;
}

void HeadlessPlatform::add_button(WindowId id, const ControlPlacement& button) {
    if (Window* w = find(id)) w->buttons.push_back(button);
}

void HeadlessPlatform::add_field(WindowId id, const ControlPlacement& field) {
    if (Window* w = find(id)) w->fields.push_back({field, ""});
}

HeadlessPlatform::Field* HeadlessPlatform::field(WindowId window, int32_t id) {
    Window* w = find(window);
    if (w == nullptr) return nullptr;
    for (Field& f : w->fields)
        if (f.control.id == id) return &f;
    return nullptr;
}

std::string HeadlessPlatform::field_text(WindowId window, int32_t field_id) const {
    const Field* f = const_cast<HeadlessPlatform*>(this)->field(window, field_id);
    return f ? f->text : std::string{};
}

void HeadlessPlatform::set_focus(WindowId id) {
    if (find(id) != nullptr) move_focus({id, 0});
}

// Control 0 stands for the window itself. Going from field 3 to field 5 queues a Control event for
// 3, then one for 5; buttons report nothing here, since field() does not find them. The focus has
// already moved when the handlers get to run.
void HeadlessPlatform::move_focus(Focus to) {
    if (to == focus_) return;
    const Focus from = focus_;
    focus_ = to;
    // An edit field reports both losing and gaining the focus to its window.
    if (from.control != 0 && field(from.window, from.control) != nullptr)
        post(from.window, {EventKind::Control, from.control});
    if (to.control != 0 && field(to.window, to.control) != nullptr)
        post(to.window, {EventKind::Control, to.control});
}

// --- Drawing -----------------------------------------------------------------------

void HeadlessPlatform::draw_text(WindowId id, int32_t x, int32_t y, std::string_view text,
                                 Rgb color) {
    Window* w = find(id);
    if (w == nullptr || text.empty()) return;
    // Calls are counted and on_draw_text is told even when no pictures are kept; an empty text or
    // a window that is not open counts for nothing.
    ++draw_calls;
    if (on_draw_text) on_draw_text(id, x, y, text);
    if (keep_pictures) w->picture.draw_text(x, y, text, color);
}

void HeadlessPlatform::draw_blanks(WindowId id, int32_t x, int32_t y, int32_t count) {
    Window* w = find(id);
    if (w == nullptr || count <= 0) return;
    ++draw_calls;
    // The cap keeps the product from overflowing when the count is huge.
    if (keep_pictures) w->picture.erase_strip(x, y, std::min(count, 4096) * kBlankWidth);
}

std::optional<HeadlessPlatform::Glyph> HeadlessPlatform::glyph_at(WindowId id, int32_t x,
                                                                  int32_t y) const {
    const Window* w = window(id);
    if (w == nullptr) return std::nullopt;
    const Glyph* g = w->picture.glyph_at(x, y);
    if (g == nullptr) return std::nullopt;
    return *g;
}

// Follows glyphs that stand edge to edge and stops at the first gap. Blanks are not kept as
// glyphs, so a drawn "AB CD" reads as "AB"; row_text() gives the blanks back.
std::string HeadlessPlatform::text_at(WindowId id, int32_t x, int32_t y) const {
    std::string text;
    while (auto g = glyph_at(id, x, y)) {
        text += g->c;
        x += HeadlessPicture::advance(g->c);
    }
    return text;
}

std::string HeadlessPlatform::row_text(WindowId id, int32_t y) const {
    const Window* w = window(id);
    return w != nullptr ? w->picture.row_text(y) : std::string{};
}

bool HeadlessPlatform::lamp_lit(WindowId id, int32_t x, int32_t y) const {
    return text_at(id, x, y).starts_with("###");
}

// --- Events ------------------------------------------------------------------------

void HeadlessPlatform::post(WindowId id, WindowEvent event) {
    if (find(id) == nullptr) return;
    queue_.emplace_back(id, event);
    pump_countdown_ = 0;
}

void HeadlessPlatform::poll_events() {
    // Events that handlers post are handled in this same call, so a handler that posts a new one
    // each time would keep the loop going. Each event leaves the queue before its handler runs,
    // because the handler may post, close windows or poll again.
    while (!queue_.empty()) {
        auto [id, event] = queue_.front();
        queue_.pop_front();
        Window* w = find(id);
        if (w == nullptr) continue;
        WindowHandler handler = w->handler;  // the handler may close its window
        if (handler) handler(event);
    }
    // Set after the handlers have run, since any post() of theirs put it back to 0.
    pump_countdown_ = std::numeric_limits<int64_t>::max();
}

bool HeadlessPlatform::poll_events_paced(std::chrono::steady_clock::time_point) {
    if (queue_.empty()) {
        pump_countdown_ = std::numeric_limits<int64_t>::max();
        return false;
    }
    poll_events();
    return true;
}

// Does not wait at all: the limit is ignored, and on_timed_wait can post events that the poll
// right after it hands out.
void HeadlessPlatform::wait_events_for(std::chrono::microseconds) {
    ++timed_waits;
    if (on_timed_wait) on_timed_wait();
    poll_events();
}

Platform::TimedWait HeadlessPlatform::wait_events_until(
    std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point& woke) {
    if (queue_.empty()) std::this_thread::sleep_until(deadline);
    const bool pending = !queue_.empty();
    // Taken before the handlers run, so their time is not counted in it. After a plain sleep, woke
    // is left as the caller had it.
    if (pending) woke = std::chrono::steady_clock::now();
    poll_events();
    return pending ? TimedWait::Handled : TimedWait::Slept;
}

void HeadlessPlatform::wait_events() {
    // on_idle is the last chance to post something; if the queue is still empty the wait could not
    // end, so it throws instead of hanging.
    if (queue_.empty() && on_idle) on_idle();
    if (queue_.empty()) throw std::logic_error("headless: waiting for events, none will come");
    poll_events();
}

void HeadlessPlatform::click(WindowId id, int32_t control_id) {
    Window* w = find(id);
    if (w == nullptr) return;
    // The focus moves first, so leaving field 3 for button 7 queues Control 3 before Control 7. A
    // field gets its event from the focus alone, so clicking it again while it has the focus
    // queues nothing.
    move_focus({id, control_id});
    for (const ControlPlacement& b : w->buttons)
        if (b.id == control_id) post(id, {EventKind::Control, control_id});
}

void HeadlessPlatform::click_window(WindowId id) {
    set_focus(id);
}

void HeadlessPlatform::type_char(int32_t c) {
    if (find(focus_.window) == nullptr) return;
    if (focus_.control == 0) {
        // A letter's key is its capital; the keys that type a control
        // character (Enter, Backspace, Tab, Escape) have its code.
        static_assert(kKeyEnter == 13 && kKeyBackspace == 8 && kKeyTab == 9 && kKeyEscape == 27);
        // Typing 'a' (97) sends KeyDown 65, then Char 97; '5' sends 53 for both.
        const int32_t key = (c >= 'a' && c <= 'z') ? 'A' + (c - 'a') : c;
        post(focus_.window, {EventKind::KeyDown, key});
        post(focus_.window, {EventKind::Char, c});
        return;
    }
    Field* f = field(focus_.window, focus_.control);
    if (f == nullptr) return;  // a button holds the focus: the key goes nowhere
    if (c == 8) {
        // An edit that changes nothing, such as Backspace in an empty field or a character in a
        // full one, posts no event.
        if (f->text.empty()) return;
        f->text.pop_back();
    } else if (c >= 32 && c <= 126) {
        if (static_cast<int32_t>(f->text.size()) >= kFieldCharacters) return;
        f->text += static_cast<char>(c);
    } else {
        return;
    }
    post(focus_.window, {EventKind::Control, focus_.control});
}

void HeadlessPlatform::type_text(std::string_view text) {
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 233 even where char
    // is signed.
    for (char c : text) type_char(c == '\n' ? 13 : static_cast<unsigned char>(c));
}

void HeadlessPlatform::paste() {
    if (focus_.control == 0) post(focus_.window, {EventKind::Paste});
}

// Unlike typing, this applies no length limit, leaves the focus alone and posts the event even
// when the text is unchanged.
void HeadlessPlatform::set_field_text(WindowId window, int32_t field_id, std::string text) {
    Field* f = field(window, field_id);
    if (f == nullptr) return;
    f->text = std::move(text);
    post(window, {EventKind::Control, field_id});
}

std::vector<WindowId> HeadlessPlatform::open_windows() const {
    std::vector<WindowId> ids;
    for (size_t i = 0; i < windows_.size(); ++i)
        if (windows_[i]->open) ids.push_back(static_cast<WindowId>(i + 1));
    return ids;
}

WindowId HeadlessPlatform::find_window(std::string_view caption) const {
    // Searches from the newest window back, so of several open ones with the same caption the last
    // opened is found.
    for (size_t i = windows_.size(); i > 0; --i)
        if (windows_[i - 1]->open && windows_[i - 1]->frame.caption == caption)
            return static_cast<WindowId>(i);
    return kNoWindow;
}

// --- Sound and messages ------------------------------------------------------------

void HeadlessPlatform::play_sound(const std::string& file_name) {
    sounds_played.push_back(file_name);
}

FailureChoice HeadlessPlatform::report_failure(const std::string& message,
                                               const std::string& give_up,
                                               const std::string& retry) {
    failures_reported.push_back(message);
    give_up_answers.push_back(give_up);
    retry_answers.push_back(retry);
    std::cerr << message << '\n';
    // Queued answers are used up first, one for each report; after that failure_answer serves
    // every further one.
    if (failure_answers.empty()) return failure_answer;
    const FailureChoice answer = failure_answers.front();
    failure_answers.pop_front();
    return answer;
}

}  // namespace h112
