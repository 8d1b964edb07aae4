// The H-112 on the desktop: its windows through Qt, its life as start-up,
// event loop and shut-down. The program takes two options of its own:
// --debugger, which opens the Debugger window at start-up (F12 in the
// PanelWindow opens it at any time), and --map FILE, the debug map whose
// labels and source lines the Debugger window shows.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/debugger_window.h"
#include "app/lifecycle.h"
#include "app/machine.h"
#include "asm/debug_map.h"
#include "asm/program_symbols.h"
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

struct Options {
    bool debugger = false;  // --debugger
    std::string map;        // --map FILE, --map=FILE
    std::string error;      // what was wrong with them
};

// The program's own options, taken out of the arguments so that Qt sees
// only its own.
Options take_options(int& argc, char** argv) {
    Options o;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--debugger") {
            o.debugger = true;
        } else if (arg == "--map" || arg.rfind("--map=", 0) == 0) {
            const bool joined = arg != "--map";
            if (!joined && i + 1 >= argc) {
                o.error = "--map needs a file: --map FILE";
            } else {
                o.map = joined ? arg.substr(6) : std::string(argv[++i]);
                if (o.map.empty()) o.error = "--map needs a file, not an empty name";
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    // From the first moment: a signal before the windows are up ends the
    // program at its first pump, as a Close would.
    h112::catch_end_signals();
    const Options options = take_options(argc, argv);
    if (!options.error.empty()) {
        std::cerr << "h112: " << options.error << '\n';
        return 2;
    }
    // The map is read at once: a fault in it is told before any window opens.
    if (!options.map.empty()) {
        h112::DebugMap map;
        std::string error;
        if (!h112::read_debug_map(options.map, map, error)) {
            std::cerr << "h112: --map: " << error << '\n';
            return 2;
        }
    }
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
    // Made at its first opening; gone before the machine it shows. The
    // program's names it is to show (--map, then the map beside the tape
    // of each LOAD) wait until then.
    std::unique_ptr<h112::DebuggerWindow> debugger;
    std::function<void(h112::DebuggerWindow&)> names;
    if (!options.map.empty())
        names = [file = QString::fromStdString(options.map)](h112::DebuggerWindow& w) {
            w.load_map(file);
        };
    const auto open_debugger = [&debugger, &machine, &names](bool take_keyboard) {
        if (!debugger) {
            debugger = std::make_unique<h112::DebuggerWindow>(*machine);
            if (names) names(*debugger);
        }
        debugger->open(take_keyboard);
    };
    machine->debugger_requested = [open_debugger] { open_debugger(true); };
    machine->tape_load_seen = [&debugger, &names](const std::string& tape_file) {
        if (debugger) {
            debugger->tape_loaded(tape_file);
        } else if (std::filesystem::exists(h112::map_beside(tape_file))) {
            names = [tape_file](h112::DebuggerWindow& w) { w.tape_loaded(tape_file); };
        }
    };
    machine->pump_events_while_pipes_are_full();
    h112::start_up(*machine);
    // Only now, with the event loop about to begin: a signal that came
    // while the windows were made waits for the first pump.
    platform.on_end_request([&machine] { machine->end_on_request(); });
    if (options.debugger) open_debugger(false);  // the panel keeps the keyboard
    h112::run_event_loop(*machine);
    const int status = h112::shut_down(*machine);
    machine->tape_load_seen = nullptr;
    debugger.reset();
    return status;
}
