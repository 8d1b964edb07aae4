#include "platform/qt/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/process.h"
#include "platform/qt/blank_width.h"
#include "platform/qt/failure_box.h"
#include "platform/qt/qt_field.h"
#include "platform/qt/qt_window.h"
#include "platform/screen_fit.h"

namespace h112 {

namespace {

using Clock = PumpPace::Clock;

// The application's default font, fixed at its size in pixels, so that the
// retained pictures and the screen agree on every advance.
QFont pixel_font() {
    QFont f = QApplication::font();
    f.setPixelSize(QFontInfo(f).pixelSize());
    return f;
}

QSize screen_size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->virtualSize() : QSize(1920, 1080);
}

// The part of the desktop that windows may take: the screens, less the
// panels and docks that a desktop reserves. Without a screen, the layout's
// own 1920 x 1080.
ScreenArea available_area() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r =
        screen != nullptr ? screen->availableVirtualGeometry() : QRect(0, 0, 1920, 1080);
    if (r.isEmpty()) return {0, 0, 1920, 1080};
    return {r.x(), r.y(), r.width(), r.height()};
}

// Waits, for a second at most, until the window is on the screen: by then a
// window manager has framed it, and Qt knows the frame. The operator's
// input stays queued for the event loop.
void wait_until_shown(QtWindow& w) {
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QWindow* handle = w.windowHandle();
        if ((handle != nullptr && handle->isExposed()) || Clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

QtPlatform::QtPlatform()
    : font_(pixel_font()),
      metrics_(font_),
      glyphs_(font_),
      blank_width_(std::max(1, metrics_.horizontalAdvance(QLatin1Char(' ')))) {
    // The machine decides when the program ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
}

QtPlatform::~QtPlatform() {
    for (auto& [id, open] : windows_) open.widget->silence();
}

// --- Windows ------------------------------------------------------------------------

WindowId QtPlatform::open_window(const WindowFrame& frame, WindowHandler handler) {
    const WindowId id = ++last_id_;
    const QSize picture = screen_size().expandedTo(QSize(frame.width, frame.height));
    auto w = std::make_unique<QtWindow>(frame.caption, picture,
                                        [this, id](const WindowEvent& e) { deliver(id, e); });
    QtWindow& shown = *w;
    windows_[id] = {std::move(w), std::move(handler)};
    place(shown, frame);
    return id;
}

// The window's position and size are those of its outer frame. Qt places
// the client area, so the frame that the window manager adds (nothing
// without one) is taken off: the first window is shown as if it had the
// frame of the windows before it, and when its real frame differs once it
// is on the screen, it is moved and sized again and later windows start
// from the frame learned. A frame that would reach past the screen's
// available area is moved just inside it.
void QtPlatform::place(QtWindow& w, const WindowFrame& asked) {
    const WindowFrame frame = fit_on_screen(asked, available_area());
    const auto client = [&frame](const QMargins& m) {
        return QRect(frame.x + m.left(), frame.y + m.top(),
                     std::max(1, frame.width - m.left() - m.right()),
                     std::max(1, frame.height - m.top() - m.bottom()));
    };
    QRect r = client(frame_margins_);
    w.setFixedSize(r.size());
    w.setGeometry(r);
    w.show();
    wait_until_shown(w);
    const QWindow* handle = w.windowHandle();
    const QMargins margins = handle != nullptr ? handle->frameMargins() : QMargins();
    if (margins == frame_margins_) return;
    frame_margins_ = margins;
    r = client(frame_margins_);
    w.setFixedSize(r.size());
    w.setGeometry(r);
}

void QtPlatform::close_window(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    std::unique_ptr<QtWindow> w = std::move(it->second.widget);
    windows_.erase(it);
    w->silence();
    w->hide();
    closed_.push_back(std::move(w));
    if (handlers_running_ == 0) bury_closed_windows();
}

void QtPlatform::bury_closed_windows() {
    closed_.clear();
}

bool QtPlatform::is_open(WindowId id) const {
    return windows_.contains(id);
}

QtWindow* QtPlatform::widget(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.widget.get();
}

QImage QtPlatform::picture(WindowId id) const {
    const QtWindow* w = widget(id);
    return w != nullptr ? w->picture() : QImage();
}

void QtPlatform::set_menu_bar(WindowId id, const std::vector<Menu>& menus) {
    if (QtWindow* w = widget(id)) w->set_menu_bar(menus);
}

void QtPlatform::add_button(WindowId id, const ControlPlacement& button) {
    if (QtWindow* w = widget(id)) w->add_button(button);
}

void QtPlatform::add_field(WindowId id, const ControlPlacement& field) {
    if (QtWindow* w = widget(id)) w->add_field(field);
}

std::string QtPlatform::field_text(WindowId id, int32_t field_id) const {
    const QtWindow* w = widget(id);
    const QtField* f = w != nullptr ? w->field(field_id) : nullptr;
    return f != nullptr ? f->text().toStdString() : std::string{};
}

void QtPlatform::set_focus(WindowId id) {
    if (QtWindow* w = widget(id)) w->take_focus();
}

std::string QtPlatform::clipboard_text() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->text().toStdString() : std::string{};
}

// --- Drawing ------------------------------------------------------------------------

// A text that the window shows already, drawn there last and untouched
// since, is not drawn again; one that adds a character to it (the
// teletype's current line, a character at a time) is drawn by its end
// where the font allows (see draw_added); one shown elsewhere, whole and
// untouched, is copied from there (a text looks the same wherever it is
// drawn). Either way the picture becomes what drawing the whole text
// would have made of it, pixel for pixel.
void QtPlatform::draw_text(WindowId id, int32_t x, int32_t y, std::string_view text, Rgb color) {
    QtWindow* w = widget(id);
    if (w == nullptr || text.empty()) return;
    const QPoint at(x, y);
    if (tail_drawing_) {
        QtWindow::ShownText* shown = w->shown_at(at);
        if (shown != nullptr && shown->color == color && text.starts_with(shown->text)) {
            if (text.size() == shown->text.size()) return;
            if (text.size() == shown->text.size() + 1 && draw_added(*w, *shown, text.back()))
                return;
        }
    }
    if (tail_drawing_ && text.size() > kPreparedLength) {
        // The teletype's scroll draws each line where the line below it
        // was: its cells are copied from there.
        if (const QtWindow::ShownText* same = w->shown_elsewhere(at, text, color)) {
            const double advance = same->advance;
            w->remember_shown(at, text, color, w->copy_shown(*same, at));
            if (QtWindow::ShownText* copied = w->shown_at(at)) copied->advance = advance;
            ++copied_;
            return;
        }
    }
    QRect box;
    if (text.size() <= kPreparedLength) {
        box = w->blit(at, prepared(text, color));
    } else {
        const QString glyphs =
            QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        box = w->draw_text(at, glyphs, QColor(color.r, color.g, color.b), font_, metrics_);
    }
    if (tail_drawing_) w->remember_shown(at, text, color, box);
}

// Drawing the text shown with `c` added, by its end. Laid out whole, the
// text puts every glyph where it was, and the new one an advance of the
// last after it, as long as the last character and `c` follow each other
// cleanly (no kerning, no ligature). Only the cells from just left of
// where the new glyph's ink may begin are drawn afresh, on white: the
// glyphs whose ink reaches them are laid out again from their own place
// (the last glyph or two, whose ink may overhang the cells after them),
// with the new one. Left of those cells the picture stays as the text
// drawn whole would leave it, right of them the text's cells end.
bool QtPlatform::draw_added(QtWindow& w, QtWindow::ShownText& shown, char c) {
    const std::string& text = shown.text;
    if (!GlyphTable::printable(c) || !GlyphTable::printable(text.back()) ||
        !glyphs_.clean_pair(text.back(), c))
        return false;
    if (shown.advance < 0) shown.advance = glyphs_.advance_of(text);
    const double x = shown.at.x();
    const int left = std::max(
        shown.at.x(), static_cast<int>(std::floor(x + shown.advance - glyphs_.reach_left())));
    // The glyphs from `first` on are laid out again; those before it end
    // their ink left of `left`.
    size_t first = text.size() - 1;
    double from = shown.advance - glyphs_.advance(text[first]);
    while (first > 0 && x + from + glyphs_.reach_right() > left) {
        if (!GlyphTable::printable(text[first - 1]) ||
            !glyphs_.clean_pair(text[first - 1], text[first]))
            return false;
        --first;
        from -= glyphs_.advance(text[first]);
    }
    // A glyph laid out again must not have been joined to the one before it.
    if (first > 0 && (!GlyphTable::printable(text[first - 1]) ||
                      !glyphs_.clean_pair(text[first - 1], text[first])))
        return false;
    const double advance = shown.advance + glyphs_.advance(c);
    // The text's cells end where the layout's width, rounded as the font's
    // integer metrics round it, ends.
    const int right = shown.at.x() + static_cast<int>(std::floor(advance + 0.5));
    const QRect box(left, shown.at.y(), right - left, metrics_.height());
    added_.resize(static_cast<qsizetype>(text.size() - first + 1));
    for (size_t i = first; i < text.size(); ++i)
        added_[static_cast<qsizetype>(i - first)] = QLatin1Char(text[i]);
    added_[added_.size() - 1] = QLatin1Char(c);
    w.draw_glyphs(box, QPointF(x + from, shown.at.y() + metrics_.ascent()), added_,
                  QColor(shown.color.r, shown.color.g, shown.color.b), font_, shown);
    shown.text.push_back(c);
    shown.advance = advance;
    ++drawn_by_end_;
    shown.box.setRight(right - 1);
    return true;
}

// Lamps ("###") and the video display's characters are drawn again and
// again: each short text is drawn with the painter once, and copied from
// then on.
const QImage& QtPlatform::prepared(std::string_view text, Rgb color) {
    std::string key{static_cast<char>(color.r), static_cast<char>(color.g),
                    static_cast<char>(color.b)};
    key.append(text);
    auto it = prepared_.find(key);
    if (it != prepared_.end()) return it->second;
    const QString glyphs = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    QImage picture(std::max(1, metrics_.horizontalAdvance(glyphs)), metrics_.height(),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setFont(font_);
        p.setPen(QColor(color.r, color.g, color.b));
        p.drawText(0, metrics_.ascent(), glyphs);
    }
    return prepared_.emplace(std::move(key), std::move(picture)).first->second;
}

void QtPlatform::flush_drawing(bool now) {
    const auto t = Clock::now();
    const bool answering = t - last_event_ <= kAnswerShownWithin;
    if (!now && t - last_flush_ < (answering ? kAnswerFlushGap : kRepaintInterval)) return;
    // The pace counts from the last flush that showed something: the first
    // drawing after a pause goes to the screen at once.
    bool shown = false;
    for (auto& [id, open] : windows_) shown = open.widget->flush_drawing() || shown;
    if (shown) last_flush_ = t;
}

void QtPlatform::set_blank_runs(std::span<const BlankRunBounds> runs) {
    blank_width_ = choose_blank_width(metrics_.horizontalAdvance(QLatin1Char(' ')),
                                      metrics_.horizontalAdvance(QStringLiteral("###")), runs);
}

void QtPlatform::draw_blanks(WindowId id, int32_t x, int32_t y, int32_t count) {
    QtWindow* w = widget(id);
    if (w == nullptr || count <= 0) return;
    const int32_t width = std::min(count, 4096) * blank_width_;
    w->whiten(QRect(x, y, width, metrics_.height()));
}

// --- Events -------------------------------------------------------------------------

void QtPlatform::deliver(WindowId id, const WindowEvent& event) {
    auto it = windows_.find(id);
    if (it == windows_.end() || !it->second.handler) return;
    const WindowHandler handler = it->second.handler;  // the handler may close its window
    // The window system was looked at just now; a run that the handler
    // starts measures its pump from here.
    last_look_ = Clock::now();
    last_event_ = last_look_;
    if (deliveries_++ == wait_mark_) first_in_wait_ = last_event_;
    pace_.restart(last_look_, static_cast<int32_t>(pump_countdown_));
    if (observer_) observer_(id, event);
    ++handlers_running_;
    handler(event);
    --handlers_running_;
}

void QtPlatform::poll_events() {
    last_look_ = Clock::now();
    pump_countdown_ = pace_.look(last_look_, static_cast<int32_t>(pump_countdown_));
    flush_drawing(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Inside a handler that was itself called for a posted event, the
    // round above skips the posted events; send them here.
    QCoreApplication::sendPostedEvents();
    pace_.restart(Clock::now(), static_cast<int32_t>(pump_countdown_));
    if (handlers_running_ == 0) bury_closed_windows();
}

// The printer delay pumps 50 times for every character, at "6 Superfast"
// within a microsecond or two: a look each time would make printing a look
// at the window system and little else. A look is due once the last one,
// whoever made it, is as old as the run loop's pump lets its looks become;
// an event then waits no longer than it would during a run.
bool QtPlatform::poll_events_paced(Clock::time_point now) {
    if (paced_pumps_ && now - last_look_ < PumpPace::kAim) return false;
    poll_events();
    return true;
}

void QtPlatform::wait_events_for(std::chrono::microseconds limit) {
    flush_drawing(false);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit);
    wake_.start(static_cast<int>(std::max<int64_t>(1, ms.count())));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_.stop();
    QCoreApplication::sendPostedEvents();
    // The wait says nothing of how fast the run loop pumps.
    last_look_ = Clock::now();
    pace_.restart(last_look_, static_cast<int32_t>(pump_countdown_));
    if (handlers_running_ == 0) bury_closed_windows();
}

// The printer delay sleeps to the end of a character here: the dispatcher
// waits for the window system, and the alarm ends the wait. What Qt does
// for itself meanwhile (a repaint, a timer) does not end it; the first
// event that reaches a handler of the machine's does. A host wakes a
// sleeper some tens to hundreds of microseconds late: the alarm is set that
// much before the deadline, as the last waits were late, and the rest of the
// time is spun away.
Platform::TimedWait QtPlatform::wait_events_until(Clock::time_point deadline,
                                                  Clock::time_point& woke) {
    flush_drawing(false);
    if (!alarm_->works()) return TimedWait::Unable;
    const Clock::time_point alarm = deadline - wake_lateness_;
    alarm_->set(alarm);
    const int64_t before = deliveries_;
    const int64_t outer_mark = wait_mark_;  // a handler may print, and wait in its turn
    wait_mark_ = before;
    Clock::time_point now = Clock::now();
    while (deliveries_ == before && now < alarm) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents();
        now = Clock::now();
    }
    wait_mark_ = outer_mark;
    alarm_->cancel();
    if (deliveries_ == before) {
        // Each wait moves the estimate an eighth of the way to its own
        // lateness, within what a host's sleep could plausibly take.
        const auto late = std::clamp<std::chrono::nanoseconds>(now - alarm, {}, kMostWakeLateness);
        wake_lateness_ += (late - wake_lateness_) / 8;
        while (now < deadline) now = Clock::now();
    }
    last_look_ = now;
    pace_.restart(last_look_, static_cast<int32_t>(pump_countdown_));
    if (handlers_running_ == 0) bury_closed_windows();
    if (deliveries_ == before) return TimedWait::Slept;
    woke = first_in_wait_;
    return TimedWait::Handled;
}

void QtPlatform::wait_events() {
    flush_drawing(true);  // the machine is at rest: show everything drawn
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    poll_events();  // and whatever came while the first ones were handled
    flush_drawing(true);
}

void QtPlatform::on_end_request(std::function<void()> handler) {
    end_handler_ = std::move(handler);
    if (end_signals_ < 0) end_signals_ = catch_end_signals();
    if (end_signals_ < 0 || end_notifier_) return;
    end_notifier_ = std::make_unique<QSocketNotifier>(end_signals_, QSocketNotifier::Read);
    QObject::connect(end_notifier_.get(), &QSocketNotifier::activated, [this] {
        if (!take_end_signals(end_signals_) || !end_handler_) return;
        last_event_ = Clock::now();
        if (deliveries_++ == wait_mark_) first_in_wait_ = last_event_;
        ++handlers_running_;
        end_handler_();
        --handlers_running_;
    });
}

// --- Sound and messages -------------------------------------------------------------

void QtPlatform::play_sound(const std::string& file_name) {
    sound_.play(file_name);
}

FailureChoice QtPlatform::report_failure(const std::string& message, const std::string& give_up,
                                         const std::string& retry) {
    FailureBox box(QString::fromStdString(message), QString::fromStdString(give_up),
                   QString::fromStdString(retry));
    return box.ask();
}

FailureChoice QtPlatform::ask_before_replacing(const std::string& message, const std::string& keep,
                                               const std::string& replace) {
    FailureBox box(QString::fromStdString(message), QString::fromStdString(keep),
                   QString::fromStdString(replace), EnterAnswers::Dismissed);
    return box.ask();
}

}  // namespace h112
