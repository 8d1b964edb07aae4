// What the program asks of its host process: how it takes the signals that
// would otherwise end it where it stands, and what stands at a name.
#pragma once

#include <string>

namespace h112 {

// A write to a pipe or FIFO whose reader has gone then fails (EPIPE) as a
// full disk fails it, instead of ending the program. Every program calls
// it first thing.
void ignore_broken_pipes();

// From now on SIGTERM, SIGHUP and SIGINT (kill, a logout or a closed
// terminal, Ctrl-C) no longer end the program: each makes a byte readable
// on the descriptor returned, which the event loop watches and turns into
// a request to end as a Close would. A signal that comes again while the
// program is already ending only adds a byte. Returns -1 when the pipe
// could not be made (the signals then end the program as before). Made
// once: later calls return the same descriptor.
int catch_end_signals();

// Takes the bytes the signals left on that descriptor; true if there were any.
bool take_end_signals(int fd);

// Whether anything stands at `name`: a file of any kind, a directory, or a
// symbolic link, even one that leads nowhere.
bool name_taken(const std::string& name);

}  // namespace h112
