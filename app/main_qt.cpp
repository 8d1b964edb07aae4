// The H-112 on the desktop: its windows through Qt, its life as start-up,
// event loop and shut-down. The program takes no arguments of its own.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/lifecycle.h"
#include "app/machine.h"
#include "platform/qt/qt_platform.h"

namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without any of these, Qt would find no screen to open the windows on.
bool display_available() {
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    if (!display_available()) {
        std::cerr << "h112: no display found (set DISPLAY, or run under Xvfb)\n";
        return 1;
    }
    QApplication app(argc, argv);
    h112::QtPlatform platform;
    auto machine = std::make_unique<h112::Machine>(platform);
    h112::start_up(*machine);
    h112::run_event_loop(*machine);
    return h112::shut_down(*machine);
}
