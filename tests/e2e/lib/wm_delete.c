/* Asks a window to close the way a window manager does when its close box
 * is clicked: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. The
 * window is neither destroyed nor is its client killed; the program decides.
 * Usage: wm_delete WINDOW-ID (decimal or 0x hexadecimal). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wm_delete WINDOW-ID\n");
        return 2;
    }
    char* end = NULL;
    const unsigned long id = strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || id == 0) {
        fprintf(stderr, "wm_delete: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "wm_delete: cannot open display\n");
        return 1;
    }
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)id;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(d, (Window)id, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    if (sent == 0) {
        fprintf(stderr, "wm_delete: the message could not be sent\n");
        return 1;
    }
    return 0;
}
