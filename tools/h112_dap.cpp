// h112-dap: the debug adapter. An editor starts it and speaks the debug
// adapter protocol with it over standard input and output (messages framed
// by Content-Length): it assembles or loads the program on a machine
// without windows and runs, steps, steps back and shows it on request. See
// docs/debug-adapter.md.
//
// Standard output is the protocol's channel alone: the adapter moves it
// aside at start-up and points its own standard output at standard error,
// so that nothing printed by mistake can break a message.
//
// Exit status: 0 after a disconnect or the end of the input, 1 when the
// input's framing broke, 2 for a usage error.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "dap/inbox.h"
#include "dap/message_reader.h"
#include "dap/session.h"
#include "platform/process.h"
#include "tools/command_line.h"

namespace {

const h112::CommandLine kCommandLine("h112-dap");

// Writes all of `text` to `fd`; false once the channel is gone.
bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    h112::ignore_broken_pipes();
    CLI::App app{
        "The H-112 debug adapter: an editor (VS Code) starts it and speaks the debug adapter "
        "protocol over standard input and output. It assembles an .asm source (or loads a .112 "
        "tape with its .map) on a machine without windows, and runs, steps, steps back and "
        "shows it on request.\n"
        "Exit status: 0 after a disconnect or the end of the input, 1 when the input's framing "
        "broke, 2 usage error.",
        "h112-dap"};
    std::vector<std::string> ignored;
    app.add_option("program", ignored,
                   "ignored: a test client that starts the adapter through a runtime passes its "
                   "path (the program to debug comes with the launch request)")
        ->option_text("PATH");
    bool version = false;
    app.add_flag("--version", version, "print the version and end");
    if (const std::optional<int> status = kCommandLine.parse(app, argc, argv)) return *status;
    if (version) {
        std::cout << "h112-dap " << H112_VERSION << '\n';
        return 0;
    }

    // The protocol's channel, moved aside; standard output becomes standard error.
    const int channel = ::dup(STDOUT_FILENO);
    if (channel < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("h112-dap: standard output");
        return 1;
    }
    bool gone = false;
    // Shared with the reader's thread, which may still wait for input when
    // the program ends.
    const auto inbox = std::make_shared<h112::dap::QueueInbox>();
    h112::dap::start_reader(STDIN_FILENO, inbox);
    h112::dap::Session session(*inbox, [channel, &gone](const nlohmann::json& message) {
        if (!gone && !write_all(channel, h112::dap::frame(message))) gone = true;
    });
    return session.serve();
}
