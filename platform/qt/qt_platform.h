// The Qt backend: the machine's windows as Qt widgets on the desktop.
//
// Each window is a QtWindow with a retained picture as large as the screen,
// into which the machine's text is drawn in the application's default font.
// Events come from Qt's own event processing: the handlers run inside it,
// and may pump again from there. A QApplication must exist first.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/dispatcher_alarm.h"
#include "platform/qt/glyph_table.h"
#include "platform/qt/pump_pace.h"
#include "platform/qt/qt_sound.h"
#include "platform/qt/qt_window.h"

namespace h112 {

class QtPlatform final : public Platform {
  public:
    QtPlatform();
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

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
    void set_blank_runs(std::span<const BlankRunBounds> runs) override;
    void wait_events() override;
    void poll_events() override;
    // Looks only when the last look is older than the run loop's pump pace.
    bool poll_events_paced(std::chrono::steady_clock::time_point now) override;
    void wait_events_for(std::chrono::microseconds limit) override;
    // Waits on Qt's event dispatcher, which an alarm wakes at the deadline.
    TimedWait wait_events_until(std::chrono::steady_clock::time_point deadline,
                                std::chrono::steady_clock::time_point& woke) override;
    bool ends_sleeps_for_events() const override { return alarm_->works(); }
    void play_sound(const std::string& file_name) override;
    FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                 const std::string& retry = "Retry") override;
    FailureChoice ask_before_replacing(const std::string& message, const std::string& keep,
                                       const std::string& replace) override;

    // SIGTERM, SIGHUP and SIGINT no longer end the process: at the next
    // pump (in a run, the printer delay or a key wait as well as between
    // events) each calls `handler`, once however many came since the last.
    void on_end_request(std::function<void()> handler);

    // --- What tests look at ---
    QtWindow* widget(WindowId window) const;  // nullptr when not open
    QImage picture(WindowId window) const;
    const QFont& font() const { return font_; }
    const QFontMetrics& metrics() const { return metrics_; }
    int32_t blank_width() const { return blank_width_; }
    int64_t pump_countdown() const { return pump_countdown_; }

    // The two ways the backend spares work while a program prints, both on
    // from the start: the printer delay's pumps look at the window system
    // only at the run loop's pace, and a text that adds to the one shown at
    // its place is drawn by its end. Off, every pump looks and every text
    // is drawn whole; tests and benchmarks compare the two.
    void set_paced_pumps(bool on) { paced_pumps_ = on; }
    void set_tail_drawing(bool on) { tail_drawing_ = on; }
    int64_t texts_drawn_by_their_end() const { return drawn_by_end_; }
    int64_t texts_copied() const { return copied_; }
    // Called with each event just before its window's handler gets it
    // (benchmarks time the way of an event to its handler with it).
    using DeliveryObserver = std::function<void(WindowId, const WindowEvent&)>;
    void observe_deliveries(DeliveryObserver observer) { observer_ = std::move(observer); }

  private:
    struct OpenWindow {
        std::unique_ptr<QtWindow> widget;
        WindowHandler handler;
    };

    void deliver(WindowId window, const WindowEvent& event);
    const QImage& prepared(std::string_view text, Rgb color);
    bool draw_added(QtWindow& w, QtWindow::ShownText& shown, char c);
    // Repaints what was drawn since the last flush; while the machine runs
    // (now false) no more often than a screen shows a new picture, except
    // for a while after an event, whose answer shows at once: then every
    // millisecond.
    void flush_drawing(bool now);
    void place(QtWindow& w, const WindowFrame& frame);
    void bury_closed_windows();

    std::map<WindowId, OpenWindow> windows_;
    // Closed windows wait here until no handler runs, since a handler may
    // close the very window whose event it is handling.
    std::vector<std::unique_ptr<QtWindow>> closed_;
    WindowId last_id_ = kNoWindow;
    int32_t handlers_running_ = 0;

    QFont font_;
    QFontMetrics metrics_;
    GlyphTable glyphs_;
    QString added_;  // the glyphs laid out again by draw_added
    bool paced_pumps_ = true;
    bool tail_drawing_ = true;
    int64_t drawn_by_end_ = 0;
    int64_t copied_ = 0;
    int32_t blank_width_;
    QMargins frame_margins_;  // title bar and borders that the window manager adds
    PumpPace pace_;
    PumpPace::Clock::time_point last_look_{};  // when the window system was last looked at
    QtSound sound_;

    static constexpr size_t kPreparedLength = 3;
    static constexpr std::chrono::milliseconds kRepaintInterval{16};
    // For how long after an event reached its handler the looks show what
    // was drawn since every millisecond, not every 16: long enough for the
    // program to answer a key and print the echo through the printer delay
    // at "3 Standard".
    static constexpr std::chrono::milliseconds kAnswerShownWithin{50};
    static constexpr std::chrono::milliseconds kAnswerFlushGap{1};
    // How late the alarm of wait_events_until wakes the program, as the
    // last waits found it, and the most it is taken to be.
    static constexpr std::chrono::microseconds kMostWakeLateness{1000};
    std::chrono::nanoseconds wake_lateness_{std::chrono::microseconds(100)};
    std::unordered_map<std::string, QImage> prepared_;
    QTimer wake_;  // ends a wait_events_for that no event ended
    DeliveryObserver observer_;
    int end_signals_ = -1;  // what the signals write to, or -1
    std::unique_ptr<QSocketNotifier> end_notifier_;
    std::function<void()> end_handler_;
    PumpPace::Clock::time_point last_flush_{};
    PumpPace::Clock::time_point last_event_{};     // when a handler last began
    int64_t deliveries_ = 0;                       // handlers begun, the end request's among them
    int64_t wait_mark_ = -1;                       // deliveries_ when the innermost wait began
    PumpPace::Clock::time_point first_in_wait_{};  // when that wait's first handler began
    std::unique_ptr<DispatcherAlarm> alarm_ = std::make_unique<DispatcherAlarm>();
};

}  // namespace h112
