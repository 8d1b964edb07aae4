/* Start-up of the windowed program, timed from outside: starts PROGRAM in
 * WORKDIR, then looks at the screen every millisecond until the PanelWindow
 * (captioned "Honeywell H-112") shows its REG P selection lamp, the "###"
 * at client (147, 100) that start-up lights, as dark ink. Prints the time
 * from the fork to that moment; then, once the program has rested for
 * SETTLE seconds, its resident set (VmRSS) and the peak of it (VmHWM), and
 * ends it.
 * Usage: startup_probe PROGRAM WORKDIR SETTLE
 * Prints: lamp_ms=123.4 rss_kb=45678 hwm_kb=45678 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char* const kCaption = "Honeywell H-112";
enum { kLampX = 147, kLampY = 100, kLampWidth = 24, kLampHeight = 12 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

/* Windows come and go while the program starts; a request about one that
 * is gone is no failure. */
static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static Window find_panel(Display* d, Window w) {
    char* name = NULL;
    if (XFetchName(d, w, &name) && name != NULL) {
        const int match = strcmp(name, kCaption) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && found == 0; ++i) found = find_panel(d, children[i]);
    if (children != NULL) XFree(children);
    return found;
}

static int unpack(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
    }
    return (int)((pixel & mask) * 255 / mask);
}

static int lamp_lit(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
    XImage* image = XGetImage(d, w, kLampX, kLampY, kLampWidth, kLampHeight, AllPlanes, ZPixmap);
    if (image == NULL) return 0;
    int lit = 0;
    for (int y = 0; y < kLampHeight && !lit; ++y) {
        for (int x = 0; x < kLampWidth && !lit; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int gray = (unpack(p, image->red_mask) + unpack(p, image->green_mask) +
                              unpack(p, image->blue_mask)) /
                             3;
            lit = gray < 128;
        }
    }
    XDestroyImage(image);
    return lit;
}

static long status_kb(pid_t pid, const char* field) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (f == NULL) return -1;
    char line[256];
    long kb = -1;
    const size_t n = strlen(field);
    while (fgets(line, sizeof line, f) != NULL) {
        if (strncmp(line, field, n) == 0 && line[n] == ':') kb = strtol(line + n + 1, NULL, 10);
    }
    fclose(f);
    return kb;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: startup_probe PROGRAM WORKDIR SETTLE\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        if (chdir(argv[2]) != 0) _exit(126);
        execl(argv[1], argv[1], (char*)NULL);
        _exit(127);
    }
    double lamp = -1;
    Window panel = 0;
    while (now_ms() - start < 10000) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "startup_probe: the program ended before its lamps showed\n");
            return 1;
        }
        if (panel == 0) panel = find_panel(d, DefaultRootWindow(d));
        if (panel != 0 && lamp_lit(d, panel)) {
            lamp = now_ms() - start;
            break;
        }
        usleep(1000);
    }
    int failed = lamp < 0;
    if (failed) {
        fprintf(stderr, "startup_probe: no lit REG P lamp within 10 s\n");
    } else {
        sleep((unsigned)atoi(argv[3]));
        printf("lamp_ms=%.1f rss_kb=%ld hwm_kb=%ld\n", lamp, status_kb(pid, "VmRSS"),
               status_kb(pid, "VmHWM"));
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XCloseDisplay(d);
    return failed;
}
