/* Takes part of the screen away from the windows as a desktop's panels do:
 * a dock window that reserves TOP pixels along the top edge and BOTTOM
 * along the bottom (a panel and a taskbar), so that the window manager's
 * work area, the screen's available geometry, is the rest. Stays until it
 * is killed or the display goes away.
 * Usage: work_area TOP BOTTOM */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: work_area TOP BOTTOM\n");
        return 2;
    }
    const long top = strtol(argv[1], NULL, 10), bottom = strtol(argv[2], NULL, 10);
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "work_area: cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    const long width = DisplayWidth(d, screen);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, (unsigned)width, 1, 0, 0,
                                         WhitePixel(d, screen));
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, (unsigned char*)&dock, 1);
    /* left, right, top, bottom, then the start and end of each along its edge */
    long partial[12] = {0, 0, top, bottom, 0, 0, 0, 0, 0, width - 1, 0, width - 1};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char*)partial, 12);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char*)partial, 4);
    XMapWindow(d, w);
    XSync(d, False);
    printf("%lu\n", (unsigned long)w);
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
    }
}
