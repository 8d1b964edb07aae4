// A character device made in a test's own directory, so that no test
// writes to the machine's own devices: 1, 3 is a null device (it takes
// every byte), 1, 5 a zero device (endless zeros), 1, 7 a full device (it
// takes no byte).
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

namespace h112::test {

constexpr unsigned kNullDevice = 3;
constexpr unsigned kZeroDevice = 5;
constexpr unsigned kFullDevice = 7;

// False where the test may not make a device (no right to mknod): the
// test then skips with a message.
inline bool make_device(const std::string& path, unsigned minor) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

}  // namespace h112::test
