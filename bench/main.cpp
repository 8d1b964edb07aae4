// The benchmarks of the machine's pace: Google Benchmark's table, then a
// summary of the goals with their ratios from the same run. The Qt
// benchmarks run on whatever platform Qt finds: QT_QPA_PLATFORM=offscreen,
// or the X server named by DISPLAY (bench/xvfb_run.sh starts one).
#include <benchmark/benchmark.h>

#include <cctype>
#include <iostream>
#include <string>

#include "bench/recorder.h"
#include "bench/suites.h"
#include "bench/summary.h"
#include "cpu/run_control.h"
#include "platform/timer_slack.h"

#ifdef H112_BENCH_WITH_QT
#include <QApplication>
#include <QGuiApplication>
#endif

namespace h112::bench {

std::string speed_name(int32_t preset) {
    if (preset < 0 || preset >= static_cast<int32_t>(kSpeedPresets.size())) return "none";
    std::string label = kSpeedPresets[static_cast<size_t>(preset)].label;
    std::string name = label.substr(label.find(' ') + 1);  // "6 Superfast" -> "superfast"
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace h112::bench

#ifdef H112_BENCH_WITH_QT
namespace {

// The offscreen platform says, for every window and every raise, that it
// cannot do what a window system would; that says nothing about the pace.
void quiet_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << '\n';
}

}  // namespace
#endif

int main(int argc, char** argv) {
    h112::request_fine_timer_slack();  // as the program does
    std::string backend = "headless only";
#ifdef H112_BENCH_WITH_QT
    qInstallMessageHandler(quiet_messages);
    QApplication app(argc, argv);
    backend = "qt " + QGuiApplication::platformName().toStdString();
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    h112::bench::register_run_speed();
    h112::bench::register_host_wake();
    h112::bench::register_time_travel();
    h112::bench::register_paired_speed();
    h112::bench::register_print_and_read();
#ifdef H112_BENCH_WITH_QT
    h112::bench::register_responsiveness();
    h112::bench::register_key_wait();
    h112::bench::register_printing();
    h112::bench::register_debugger_window();
#endif
    h112::bench::Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    h112::bench::print_summary(recorder, backend, std::cout);
    benchmark::Shutdown();
    return 0;
}
