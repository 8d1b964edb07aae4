/*
 * Cuts a byte stream into framed JSON messages and frames the messages that go back. The chunks
 * fed in may end anywhere, so the unfinished header line or body stays in the reader between calls
 * and a small state machine knows which of the two comes next. A completed body is parsed and
 * handed out as an item, and the reader returns to headers. A fault in the framing ends the
 * reading for good, while a bad body costs that message alone.
 */
#include "dap/message_reader.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace h112::dap {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A line shown in an error: printable, and not too long.
std::string shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) out += c >= ' ' && c < 0177 ? c : '?';
    if (text.size() > 40) out += "...";
    return out;
}

}  // namespace

void MessageReader::fail(std::string why, std::vector<Incoming>& out) {
    state_ = State::Broken;
    line_.clear();
    body_.clear();
    out.push_back({Incoming::Kind::Broken, {}, std::move(why)});
}

void MessageReader::feed(std::string_view bytes, std::vector<Incoming>& out) {
    while (!bytes.empty() && state_ != State::Broken) {
        if (state_ == State::Body) {
            // Takes no more than the body still lacks. With a length of 10, 6 bytes held and a
            // chunk of 9, it takes 4 and leaves 5 for the next header.
            const size_t take = std::min(bytes.size(), length_ - body_.size());
            body_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (body_.size() == length_) body_done(out);
            continue;
        }
        // A header line ends at LF; its CR is dropped when the line is taken.
        const size_t nl = bytes.find('\n');
        const std::string_view part = bytes.substr(0, nl);
        // The one byte more is room for the CR, which is still on the line here; header_line()
        // tests the length again without it.
        if (line_.size() + part.size() > kMaxHeaderLine + 1) {
            fail("a header line longer than " + std::to_string(kMaxHeaderLine) + " bytes", out);
            return;
        }
        line_.append(part);
        // No LF yet: the part stays in line_ and the next chunk carries on from it.
        if (nl == std::string_view::npos) return;
        bytes.remove_prefix(nl + 1);
        header_line(out);
    }
}

void MessageReader::header_line(std::vector<Incoming>& out) {
    // CR LF ends a line; a bare LF is taken too.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > kMaxHeaderLine) {
        fail("a header line longer than " + std::to_string(kMaxHeaderLine) + " bytes", out);
        return;
    }
    // Leaves line_ empty for the next header line, whichever way this one turns out.
    const std::string line = std::exchange(line_, {});
    if (line.empty()) {
        // The blank line: the body follows.
        if (!have_length_) {
            fail("a header without Content-Length", out);
            return;
        }
        state_ = State::Body;
        body_.clear();
        body_.reserve(length_);
        // An empty body is finished here, as feed() acts only when there are more bytes. It comes
        // out as Malformed, since empty text is not JSON.
        if (length_ == 0) body_done(out);
        return;
    }
    if (++lines_ > kMaxHeaderLines) {
        fail("more than " + std::to_string(kMaxHeaderLines) + " header lines", out);
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        fail("a header line without a colon: \"" + shown(line) + "\"", out);
        return;
    }
    // Other headers are passed over, though they count towards kMaxHeaderLines.
    if (lower(trimmed(std::string_view(line).substr(0, colon))) != "content-length") return;
    const std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
    size_t length = 0;
    bool digits = !value.empty();
    for (char c : value) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        // Held just past the limit, so that a long run of digits cannot overflow.
        length = std::min(length * 10 + static_cast<size_t>(c - '0'), kMaxContentLength + 1);
    }
    if (!digits) {
        fail("Content-Length \"" + shown(value) + "\" is no number", out);
    } else if (length > kMaxContentLength) {
        fail("Content-Length " + shown(value) + " is over the limit of " +
                 std::to_string(kMaxContentLength) + " bytes",
             out);
    } else if (have_length_ && length != length_) {
        fail("two Content-Length lines that differ", out);
    } else {
        have_length_ = true;
        length_ = length;
    }
}

void MessageReader::body_done(std::vector<Incoming>& out) {
    // The state for the next header is restored before the parse, so a Malformed body does not
    // disturb the messages after it.
    state_ = State::Header;
    lines_ = 0;
    have_length_ = false;
    const std::string body = std::exchange(body_, {});
    bool too_deep = false;
    const nlohmann::json::parser_callback_t depth_check =
        [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > kMaxJsonDepth) too_deep = true;
            return !too_deep;
        };
    // The last argument turns parse exceptions off: bad JSON gives a discarded value instead. A
    // refusal by the callback may do so too, which is why too_deep is tested first.
    nlohmann::json message = nlohmann::json::parse(body, depth_check, false);
    if (too_deep) {
        out.push_back(
            {Incoming::Kind::Malformed,
             {},
             "a message nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"});
    } else if (message.is_discarded()) {
        out.push_back({Incoming::Kind::Malformed,
                       {},
                       "a message of " + std::to_string(body.size()) +
                           " bytes that is not JSON (or not as long as its Content-Length)"});
    } else if (!message.is_object()) {
        out.push_back({Incoming::Kind::Malformed, {}, "a message that is not a JSON object"});
    } else {
        out.push_back({Incoming::Kind::Message, std::move(message), {}});
    }
}

void MessageReader::finish(std::vector<Incoming>& out) {
    if (state_ == State::Broken) return;
    // A header line in part, header lines already taken or a body begun all mean that a message
    // was cut short.
    if (state_ == State::Body || !line_.empty() || lines_ > 0) {
        fail("the input ended inside a message", out);
        return;
    }
    out.push_back({Incoming::Kind::End, {}, {}});
}

std::string frame(const nlohmann::json& message) {
    // Text that is not UTF-8 (a program prints any byte) is replaced, not thrown.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The length counts bytes, not characters: {"a":1} goes out after "Content-Length: 7" and a
    // blank line.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace h112::dap
