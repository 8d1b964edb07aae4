// The H-112 on the desktop: its windows through Qt, its life as start-up,
// event loop and shut-down. The program takes one option of its own,
// --debugger, which opens the Debugger window at start-up; F12 in the
// PanelWindow opens it at any time.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/debugger_window.h"
#include "app/lifecycle.h"
#include "app/machine.h"
#include "platform/process.h"
#include "platform/qt/qt_platform.h"
#include "platform/timer_slack.h"

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without any of these, Qt would find no screen to open the windows on.
bool display_available() {
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// A local X display (":N") whose server is not running: Qt would abort.
bool local_x_display_missing() {
    if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY")) return false;
    const std::string display = std::getenv("DISPLAY");
    if (display.size() < 2 || display[0] != ':') return false;
    const std::string number = display.substr(1, display.find('.') - 1);
    if (number.find_first_not_of("0123456789") != std::string::npos) return false;
    return !std::filesystem::exists("/tmp/.X11-unix/X" + number);
}

// Whether the arguments ask for the Debugger at start-up; takes the option
// out, so that Qt sees only its own.
bool take_debugger_option(int& argc, char** argv) {
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debugger") == 0) {
            found = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    // From the first moment: a signal before the windows are up ends the
    // program at its first pump, as a Close would.
    h112::catch_end_signals();
    const bool debugger_at_start = take_debugger_option(argc, argv);
    if (!display_available()) {
        std::cerr << "h112: no display found (set DISPLAY, or run under Xvfb)\n";
        return 1;
    }
    if (local_x_display_missing()) {
        std::cerr << "h112: no X server answers on display " << std::getenv("DISPLAY") << '\n';
        return 1;
    }
    h112::request_fine_timer_slack();
    QApplication app(argc, argv);
    h112::QtPlatform platform;
    auto machine = std::make_unique<h112::Machine>(platform);
    // Made at its first opening; gone before the machine it shows.
    std::unique_ptr<h112::DebuggerWindow> debugger;
    const auto open_debugger = [&debugger, &machine](bool take_keyboard) {
        if (!debugger) debugger = std::make_unique<h112::DebuggerWindow>(*machine);
        debugger->open(take_keyboard);
    };
    machine->debugger_requested = [open_debugger] { open_debugger(true); };
    machine->pump_events_while_pipes_are_full();
    h112::start_up(*machine);
    // Only now, with the event loop about to begin: a signal that came
    // while the windows were made waits for the first pump.
    platform.on_end_request([&machine] { machine->end_on_request(); });
    if (debugger_at_start) open_debugger(false);  // the panel keeps the keyboard
    h112::run_event_loop(*machine);
    const int status = h112::shut_down(*machine);
    debugger.reset();
    return status;
}
