#include "devices/io.h"

#include "app/machine.h"

namespace h112 {

void execute_io(Machine&) {
    // The devices are not connected yet: every I/O word passes as no
    // operation, without a skip.
}

}  // namespace h112
