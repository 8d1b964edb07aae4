/* A key to the pixels, timed from outside: types COUNT letters into the
 * program, each a key press through the X server's test extension, and
 * after each looks at the teletype's current line in WINDOW (the
 * DisplayWindow, whose echo draws the letter there) without a pause until
 * any pixel of it differs from before the press. Prints the median and the
 * maximum of the times from the press to the change. Every 40 letters an
 * Enter (not timed) starts a new line; the line after the 19th stays the
 * last, as the page scrolls.
 * A FIRST line other than 0 is begun with an Enter (not timed): the line
 * the last run ended on is full enough.
 * Usage: key_probe WINDOW COUNT [FIRST]
 * Prints: median_ms=0.812 max_ms=1.634 keys=200 lost=0 line=4 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* From the test extension's library (its header is not needed for two calls). */
extern int XTestFakeKeyEvent(Display* display, unsigned int keycode, Bool is_press,
                             unsigned long delay);

enum { kLineHeight = 15, kLastLine = 19, kLineWidth = 960, kPerLine = 40 };
static const double kGiveUpMs = 500;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

static void pause_ms(double ms) {
    struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (double)(long)(ms / 1e3) * 1e3) * 1e6)};
    nanosleep(&t, NULL);
}

/* Where the line's strip stands on the screen (the root window), as far
 * as both the window and the screen reach: false when it is not there. */
typedef struct {
    int x, y, width;
} Strip;

static int place_strip(Display* d, Window w, int line, Strip* s) {
    XWindowAttributes a, screen;
    Window child;
    const Window root = DefaultRootWindow(d);
    if (!XGetWindowAttributes(d, w, &a) || !XGetWindowAttributes(d, root, &screen)) return 0;
    if (!XTranslateCoordinates(d, w, root, 0, line * kLineHeight, &s->x, &s->y, &child)) return 0;
    s->width = a.width < kLineWidth ? a.width : kLineWidth;
    if (s->x < 0 || s->y < 0 || s->y + kLineHeight > screen.height ||
        (line + 1) * kLineHeight > a.height)
        return 0;
    if (s->x + s->width > screen.width) s->width = screen.width - s->x;
    return s->width > 0;
}

static XImage* strip(Display* d, const Strip* s) {
    return XGetImage(d, DefaultRootWindow(d), s->x, s->y, (unsigned)s->width, kLineHeight,
                     AllPlanes, ZPixmap);
}

static int same(const XImage* a, const XImage* b) {
    const size_t bytes = (size_t)a->bytes_per_line * (size_t)a->height;
    return memcmp(a->data, b->data, bytes) == 0;
}

static void key(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: key_probe WINDOW COUNT [FIRST]\n");
        return 2;
    }
    const Window w = (Window)strtoul(argv[1], NULL, 0);
    const int count = atoi(argv[2]);
    Display* d = XOpenDisplay(NULL);
    if (d == NULL || count <= 0) {
        fprintf(stderr, "key_probe: no display or no keys\n");
        return 2;
    }
    double* ms = calloc((size_t)count, sizeof *ms);
    int line = argc == 4 ? atoi(argv[3]) : 0, timed = 0, lost = 0;
    if (line > kLastLine) line = kLastLine;
    if (line > 0) {
        key(d, XK_Return);
        pause_ms(100);
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0 && i % kPerLine == 0) {
            key(d, XK_Return);
            pause_ms(100);
            if (line < kLastLine) ++line;
        }
        Strip at;
        XImage* before = place_strip(d, w, line, &at) ? strip(d, &at) : NULL;
        if (before == NULL) {
            fprintf(stderr, "key_probe: cannot read the window\n");
            return 1;
        }
        key(d, XK_a + (KeySym)(i % 26));
        const double pressed = now_ms();
        double changed = -1;
        while (now_ms() - pressed < kGiveUpMs) {
            XImage* after = strip(d, &at);
            const int differs = after != NULL && !same(before, after);
            if (after != NULL) XDestroyImage(after);
            if (differs) {
                changed = now_ms();
                break;
            }
        }
        XDestroyImage(before);
        if (changed < 0) {
            ++lost;
        } else {
            ms[timed++] = changed - pressed;
        }
        pause_ms(20 + (double)(i % 7) * 5);
    }
    qsort(ms, (size_t)timed, sizeof *ms, by_value);
    printf("median_ms=%.3f max_ms=%.3f keys=%d lost=%d line=%d\n",
           timed > 0 ? ms[(timed - 1) / 2] : 0.0, timed > 0 ? ms[timed - 1] : 0.0, timed, lost,
           line);
    free(ms);
    XCloseDisplay(d);
    return 0;
}
