// The desktop's side of the browser tests' comparison: presses the front
// panel's buttons named on the command line, in turn, on a machine of the
// headless backend started in DIR, then closes the PanelWindow, so that the
// shut-down writes DIR/mainmem.112 as the desktop program does at its exit.
//
// Usage: h112_panel_sequence DIR LABEL...   (labels as on the buttons: "REG P", 7)
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/lifecycle.h"
#include "app/machine.h"
#include "platform/headless/headless_platform.h"

int main(int argc, char** argv) {
    if (argc < 2 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: h112_panel_sequence DIR LABEL... (DIR must exist)\n");
        return 2;
    }
    h112::HeadlessPlatform platform;
    auto m = std::make_unique<h112::Machine>(platform);
    h112::start_up(*m);
    const h112::WindowId panel = m->panel.windows.panel;
    for (int i = 2; i < argc; ++i) {
        const std::string label = argv[i];
        int32_t id = 0;
        for (const h112::ControlPlacement& b : platform.window(panel)->buttons)
            if (b.label == label) id = b.id;
        if (id == 0) {
            std::fprintf(stderr, "h112_panel_sequence: the panel has no button '%s'\n", argv[i]);
            return 2;
        }
        platform.click(panel, id);
        platform.poll_events();
    }
    platform.post(panel, {h112::EventKind::Close, 0});
    h112::run_event_loop(*m);
    return h112::shut_down(*m);
}
