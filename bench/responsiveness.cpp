// Responsiveness: how long an event that arrives during a run waits for
// its handler. While the run loop runs ISZ/JMP on the Qt backend at
// "6 Superfast" and at "3 Standard", a second thread posts, one at a time,
//   - key presses to a probe window of the benchmark's own, whose handler
//     notes when each typed character reaches it (also while
//     programs/print_lines.112 prints at "6 Superfast"), and
//   - clicks (press and release) on the panel's RN/STP button, whose
//     handler ends the run: the time is taken when the panel's handler
//     gets the click, again when the run loop has returned, and once more
//     when the run lamp is dark on the screen: after a run the benchmark
//     pumps as the program's event loop does, to which a stopped run
//     returns, until the panel window repaints the lamp's place from a
//     picture in which the lamp is dark.
// Posted events reach the application's queue directly, not through the
// window system, so what is measured is the run loop's pump: how soon it
// looks at the queue and delivers.
//
// pump_look times the looks themselves: a look at the window system after
// each redraw of the lamps that a start and a stop of a run make, 200 µs
// apart as in a run. Most looks only find the queue empty; a look that
// repaints the panel holds up every event behind it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPushButton>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/machine.h"
#include "bench/measure.h"
#include "bench/posted_events.h"
#include "bench/poster.h"
#include "bench/programs.h"
#include "bench/suites.h"
#include "bench/watchdog.h"
#include "cpu/run_control.h"
#include "panel/controls.h"
#include "panel/lamps.h"
#include "panel/panel_geometry.h"
#include "panel/windows.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_window.h"

namespace h112::bench {

namespace {

constexpr size_t kEvents = 1000;

void report(benchmark::State& state, const std::vector<double>& latencies) {
    report_latencies(state, latencies);
    state.counters["lost"] = static_cast<double>(kEvents - latencies.size());
}

void key_latency(benchmark::State& state, int32_t speed, Loader program) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, program, speed);
    std::vector<double> latencies;
    latencies.reserve(kEvents);
    std::unique_ptr<Poster> poster;
    const WindowId probe =
        platform.open_window({"Probe", 0, 0, 300, 100}, [&](const WindowEvent& e) {
            if (e.kind != EventKind::Char) return;
            latencies.push_back(poster->latency_us());
            if (latencies.size() == kEvents) {
                m.state.running = 0;
            } else {
                poster->arm();
            }
        });
    QObject* target = platform.widget(probe);
    auto keys = key_presses(kEvents);
    RunWatchdog watchdog(m.state);
    for (auto _ : state) {
        poster = std::make_unique<Poster>(
            kEvents, [&](size_t i) { QCoreApplication::postEvent(target, keys[i].release()); });
        m.state.running = 1;
        watchdog.start();
        poster->arm();
        run_loop(m.state, m);
        poster.reset();
    }
    report(state, latencies);
}

// Notes when the dark run lamp reaches the screen: the moment the panel
// window begins to repaint each half of the lamp's place from a picture in
// which that half is white (the repaint then copies it to the window in a
// few microseconds).
class DarkRunLamp final : public QObject {
  public:
    DarkRunLamp(const QtPlatform& platform, WindowId panel) : window_(*platform.widget(panel)) {
        const int width = platform.metrics().horizontalAdvance(QStringLiteral("###"));
        const int height = platform.metrics().height();
        halves_ = {QRect(kRunLampX, kRunLampY1, width, height),
                   QRect(kRunLampX, kRunLampY2, width, height)};
        window_.installEventFilter(this);
    }
    ~DarkRunLamp() override { window_.removeEventFilter(this); }
    DarkRunLamp(const DarkRunLamp&) = delete;
    DarkRunLamp& operator=(const DarkRunLamp&) = delete;

    // Watches the repaints that follow, timed from the click in flight.
    void arm(const Poster& poster) {
        poster_ = &poster;
        shown_ = {false, false};
        seen_us_.reset();
    }
    // Microseconds from the click until both halves were repainted dark.
    std::optional<double> seen_us() const { return seen_us_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (poster_ == nullptr || watched != &window_ || e->type() != QEvent::Paint) return false;
        const QRegion& painted = static_cast<const QPaintEvent*>(e)->region();
        for (size_t i = 0; i < halves_.size(); ++i) {
            if (painted.intersected(halves_[i]) == QRegion(halves_[i]) && dark(halves_[i]))
                shown_[i] = true;
        }
        if (shown_[0] && shown_[1]) {
            seen_us_ = poster_->latency_us();
            poster_ = nullptr;
        }
        return false;
    }

  private:
    bool dark(const QRect& box) const {
        const QImage& picture = window_.picture();
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if ((picture.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return false;
            }
        }
        return true;
    }

    QtWindow& window_;
    std::array<QRect, 2> halves_;
    const Poster* poster_ = nullptr;
    std::array<bool, 2> shown_{};
    std::optional<double> seen_us_;
};

// After a run, what the program's event loop does until the run lamp is
// dark on the screen, or until `patience` has passed. A timer wakes the
// wait should no repaint be pending.
void pump_until_dark(QtPlatform& platform, const DarkRunLamp& lamp,
                     std::chrono::milliseconds patience) {
    constexpr std::chrono::milliseconds kWake{10};
    QTimer wake;
    wake.setSingleShot(true);
    const auto until = Clock::now() + patience;
    while (!lamp.seen_us() && Clock::now() < until) {
        wake.start(kWake);
        platform.wait_events();
    }
}

void run_stop_latency(benchmark::State& state, int32_t speed) {
    QtPlatform platform;
    Machine m(platform);
    prepare(m, load_isz_jmp, speed);
    QPushButton* button = platform.widget(m.panel.windows.panel)->button(kRunStop);
    auto events = clicks(*button, kEvents);
    std::vector<double> latencies, stops, darks;
    latencies.reserve(kEvents);
    stops.reserve(kEvents);
    darks.reserve(kEvents);
    DarkRunLamp lamp(platform, m.panel.windows.panel);
    Poster* in_flight = nullptr;
    double handled_after = 0;
    platform.observe_deliveries([&](WindowId w, const WindowEvent& e) {
        if (in_flight != nullptr && w == m.panel.windows.panel && e.kind == EventKind::Control &&
            e.value == kRunStop)
            handled_after = in_flight->latency_us();
    });
    RunWatchdog watchdog(m.state);
    for (auto _ : state) {
        Poster poster(kEvents, [&](size_t i) {
            QCoreApplication::postEvent(button, events[2 * i].release());
            QCoreApplication::postEvent(button, events[2 * i + 1].release());
        });
        in_flight = &poster;
        for (size_t i = 0; i < kEvents && !watchdog.fired(); ++i) {
            m.state.running = 1;  // RN/STP pressed before START
            watchdog.start();
            poster.arm();
            run_loop(m.state, m);
            if (watchdog.fired()) break;
            latencies.push_back(handled_after);
            stops.push_back(poster.latency_us());
            lamp.arm(poster);
            pump_until_dark(platform, lamp, std::chrono::seconds(1));
            if (const auto dark = lamp.seen_us()) darks.push_back(*dark);
        }
        in_flight = nullptr;
        watchdog.stop();
    }
    report(state, latencies);
    // The run itself ends once the look that delivered the click is over,
    // with whatever else that look had to do (the button's new face and the
    // lamps the stop drew are painted in it).
    const Spread stopped = spread_of(stops);
    state.counters["stopped_max_us"] = stopped.max;
    state.counters["stopped_median_us"] = stopped.median;
    // Stopped, and the run lamp dark on the screen.
    const Spread dark = spread_of(darks);
    state.counters["dark_median_us"] = dark.median;
    state.counters["dark_p99_us"] = dark.p99;
    state.counters["dark_max_us"] = dark.max;
    state.counters["dark_lost"] = static_cast<double>(stops.size() - darks.size());
}

void pump_look(benchmark::State& state) {
    constexpr size_t kLooks = 5000;
    constexpr std::chrono::microseconds kApart{200};
    QtPlatform platform;
    Machine m(platform);
    prepare(m, nullptr, kStandard);
    std::vector<double> looks;
    looks.reserve(kLooks);
    for (auto _ : state) {
        for (size_t i = 0; i < kLooks; ++i) {
            m.state.P = static_cast<int32_t>(i) & kWordMask;
            redraw_lamp_row(m.panel);
            light_run_lamp(m.panel);
            darken_run_lamp(m.panel);
            erase_mode_lamps(m.panel);
            const auto start = Clock::now();
            platform.poll_events();
            looks.push_back(seconds_between(start, Clock::now()) * 1e6);
            std::this_thread::sleep_for(kApart);
        }
    }
    report_latencies(state, looks);
}

}  // namespace

void register_responsiveness() {
    for (int32_t speed : {kSuperfast, kStandard}) {
        register_once(bench_name("event_key", "isz_jmp", speed), key_latency, speed, load_isz_jmp);
        register_once(bench_name("event_rn_stp", "isz_jmp", speed), run_stop_latency, speed);
    }
    // A program printing as fast as it can, whose pumps come from the
    // printer delay.
    register_once(bench_name("event_key", "print_lines", kSuperfast), key_latency, kSuperfast,
                  load_print_lines);
    register_once("pump_look/lamps", pump_look);
}

}  // namespace h112::bench
