// The six windows of the machine and how they are opened.
#pragma once

#include "platform/platform.h"

namespace h112 {

struct Panel;

// The platform windows of the newest set; kNoWindow for one that is not open.
struct Windows {
    WindowId backdrop = kNoWindow;
    WindowId menu = kNoWindow;
    WindowId display = kNoWindow;
    WindowId panel = kNoWindow;
    WindowId cassette = kNoWindow;
    WindowId break_window = kNoWindow;
};

// Opens a set of the five main windows at the positions of the machine's
// layout, in this order: backdrop, MenuWindow and its menu bar, DisplayWindow,
// PanelWindow and its 23 buttons, CassetteWindow and its field. Windows
// already open stay open; from now on drawing goes to the new set.
void create_windows(Panel& panel);

// Opens the BreakWindow with its empty field at its layout position.
void open_break_window(Panel& panel);

// Closes the BreakWindow if it is open.
void close_break_window(Panel& panel);

}  // namespace h112
