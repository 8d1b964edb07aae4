/*
 * Feeds the same bytes to a fresh reader twice, once in a single piece and once in small chunks,
 * and compares the two item lists through their text form. The item count is compared first, then
 * each pair in order, together with the rules on where a closing item may stand. The first
 * mismatch is returned as text, and an empty string means that all held.
 */
#include "fuzz/dap_reader_check.h"

#include <string_view>
#include <vector>

#include "dap/message_reader.h"
#include "fuzz/check_support.h"

namespace h112::fuzz {

namespace {

using dap::Incoming;

// The chunk must not be zero, or the loop would never advance. With no bytes, only finish() is
// called.
std::vector<Incoming> read_in_chunks(std::string_view bytes, size_t chunk) {
    dap::MessageReader reader;
    std::vector<Incoming> items;
    for (size_t at = 0; at < bytes.size(); at += chunk) reader.feed(bytes.substr(at, chunk), items);
    reader.finish(items);
    return items;
}

// Error texts are part of the result, so two malformed items with different errors count as
// different.
std::string shown(const Incoming& item) {
    switch (item.kind) {
        case Incoming::Kind::Message: return "message " + item.message.dump();
        case Incoming::Kind::Malformed: return "malformed: " + item.error;
        case Incoming::Kind::Broken: return "broken: " + item.error;
        case Incoming::Kind::End: return "end";
    }
    return "?";
}

}  // namespace

std::string check_dap_reader(std::span<const uint8_t> input) {
    InputBytes in(input);
    // A byte of 63 gives chunks of 64, and a byte of 64 wraps round to 1.
    const size_t chunk = 1 + in.byte() % 64;
    const std::span<const uint8_t> rest = in.rest();
    const std::string_view bytes(reinterpret_cast<const char*>(rest.data()), rest.size());

    // The added 1 keeps the step above zero when there are no bytes.
    const std::vector<Incoming> whole = read_in_chunks(bytes, bytes.size() + 1);
    const std::vector<Incoming> parts = read_in_chunks(bytes, chunk);
    // Equal sizes let the loop below index both lists with i.
    if (whole.size() != parts.size())
        return std::to_string(whole.size()) + " items read whole, " + std::to_string(parts.size()) +
               " in chunks of " + std::to_string(chunk);
    for (size_t i = 0; i < whole.size(); ++i) {
        if (shown(whole[i]) != shown(parts[i]))
            return "item " + std::to_string(i) + " read whole is " + shown(whole[i]) +
                   ", in chunks of " + std::to_string(chunk) + " " + shown(parts[i]);
        const bool last = i + 1 == whole.size();
        const Incoming::Kind kind = whole[i].kind;
        const bool closing = kind == Incoming::Kind::End || kind == Incoming::Kind::Broken;
        // Catches both a closing item before the end and a last item that does not close.
        if (closing != last) return "item " + std::to_string(i) + " (" + shown(whole[i]) + ")";
        if (kind == Incoming::Kind::Message) {
            if (!whole[i].message.is_object()) return "a message that is no object";
            const std::vector<Incoming> again = read_in_chunks(dap::frame(whole[i].message), 7);
            if (again.size() != 2 || shown(again[0]) != shown(whole[i]))
                return "framed again, " + shown(whole[i]) + " reads " + shown(again[0]);
        }
    }
    if (whole.empty()) return "no items, not even the end";
    return {};
}

}  // namespace h112::fuzz
