// The debug adapter's message reader's check, the dap_reader fuzz target's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace h112::fuzz {

// The input's first byte chooses a chunk size (1 to 64), the rest is the
// channel's bytes. Read in those chunks they give the same items as read
// whole; every item but the last is a message or a malformed one, the last
// the end or a broken channel, and nothing follows a broken channel; every
// message read is a JSON object that reads back the same once framed
// again.
std::string check_dap_reader(std::span<const uint8_t> input);

}  // namespace h112::fuzz
