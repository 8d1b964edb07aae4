// Signals through a pipe to the program itself: the handler only writes one
// byte, the one thing a signal handler may safely do here.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace h112 {

namespace {

// The pipe's write end, set once before the handler is installed; the one
// piece of state the handler sees, as a signal handler must.
volatile sig_atomic_t end_signal_fd = -1;

extern "C" void note_end_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already says that the program is to end.
    [[maybe_unused]] const ssize_t written = ::write(end_signal_fd, &byte, 1);
    errno = saved;
}

}  // namespace

void ignore_broken_pipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

int catch_end_signals() {
    // Made once for the process, as its signal handlers are.
    static int read_end = -1;
    if (read_end >= 0) return read_end;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    read_end = ends[0];
    end_signal_fd = ends[1];
    struct sigaction action {};
    action.sa_handler = note_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
    return ends[0];
}

bool take_end_signals(int fd) {
    char bytes[64];
    bool any = false;
    for (;;) {
        const ssize_t count = ::read(fd, bytes, sizeof bytes);
        if (count > 0) {
            any = true;
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return any;
    }
}

bool name_taken(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

}  // namespace h112
