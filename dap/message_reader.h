// The debug adapter's framing: each message on the channel is a header of
// lines "Name: value" ended by CR LF (a bare LF is taken too), a blank line,
// then exactly Content-Length bytes of JSON. The reader takes the bytes in
// chunks of any size, as they come off a pipe, and hands out whole messages;
// it holds at most one header line or one message's body at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace h112::dap {

// A header line longer than this, more header lines than kMaxHeaderLines,
// or a body longer than kMaxContentLength, breaks the channel.
inline constexpr size_t kMaxHeaderLine = 1024;
inline constexpr size_t kMaxHeaderLines = 16;
inline constexpr size_t kMaxContentLength = size_t{16} << 20;
// JSON nested deeper than this is refused (no request needs more than a few).
inline constexpr int kMaxJsonDepth = 64;

struct Incoming {
    enum class Kind {
        Message,    // `message` holds the JSON object
        Malformed,  // a body in its right frame that is no JSON object: `error` says why;
                    // the messages after it are read as before
        Broken,     // the framing itself is wrong or the input ended inside a message:
                    // nothing after it can be read, `error` says why
        End,        // the input ended between two messages
    };
    Kind kind = Kind::Message;
    nlohmann::json message;
    std::string error;
};

class MessageReader {
  public:
    // Reads `bytes` on from where the last chunk ended, adding what they
    // complete to `out`. After a Broken item everything is ignored.
    void feed(std::string_view bytes, std::vector<Incoming>& out);
    // The input has ended: End, or Broken when it ended inside a message.
    void finish(std::vector<Incoming>& out);
    bool broken() const { return state_ == State::Broken; }

  private:
    enum class State { Header, Body, Broken };
    void header_line(std::vector<Incoming>& out);
    void body_done(std::vector<Incoming>& out);
    void fail(std::string why, std::vector<Incoming>& out);

    State state_ = State::Header;
    std::string line_;  // the header line read so far, without its CR LF
    size_t lines_ = 0;  // header lines of this message so far
    bool have_length_ = false;
    size_t length_ = 0;
    std::string body_;
};

// A message framed for the channel: its header and its JSON.
std::string frame(const nlohmann::json& message);

}  // namespace h112::dap
