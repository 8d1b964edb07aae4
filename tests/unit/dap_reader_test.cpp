// The debug adapter's framing: messages cut into chunks of any size read
// the same, and every fault of a frame or of its JSON is reported, never
// read past.
#include "dap/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace h112::dap {
namespace {

using Kind = Incoming::Kind;

// What the reader makes of `input`, fed in chunks of `chunk` bytes (0: all
// at once), and then the end: each item as "M:<json>", "X:<error>" or
// "B:<error>", and "E" for the end.
std::vector<std::string> read_all(const std::string& input, size_t chunk) {
    MessageReader reader;
    std::vector<Incoming> items;
    if (chunk == 0) {
        reader.feed(input, items);
    } else {
        for (size_t at = 0; at < input.size(); at += chunk)
            reader.feed(std::string_view(input).substr(at, chunk), items);
    }
    reader.finish(items);
    std::vector<std::string> out;
    for (const Incoming& i : items) {
        switch (i.kind) {
            case Kind::Message: out.push_back("M:" + i.message.dump()); break;
            case Kind::Malformed: out.push_back("X:" + i.error); break;
            case Kind::Broken: out.push_back("B:" + i.error); break;
            case Kind::End: out.push_back("E"); break;
        }
    }
    return out;
}

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(DapReader, ReadsTheSameMessagesWhateverTheChunks) {
    const std::string input = framed(R"({"seq":1,"command":"initialize"})") +
                              // Another header, a name in small letters, a bare LF.
                              "Content-Type: application/json\r\ncontent-length:  10 \n\r\n" +
                              R"({"seq": 2})" + framed(R"({"text":"\r\nContent-Length: 3"})") +
                              framed("{}");
    const std::vector<std::string> expected{R"(M:{"command":"initialize","seq":1})",
                                            R"(M:{"seq":2})",
                                            R"(M:{"text":"\r\nContent-Length: 3"})", "M:{}", "E"};
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{64}})
        EXPECT_EQ(read_all(input, chunk), expected) << "chunks of " << chunk;
}

TEST(DapReader, ABodyThatIsNoJsonObjectIsReportedAndTheNextIsRead) {
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {"{\"seq\": 1", "not JSON"},  // a Content-Length too short for its message
        {"[1, 2]", "not a JSON object"}, {"\"text\"", "not a JSON object"},
        {deep, "deeper than 64"},        {"", "not JSON"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> items = read_all(framed(c.body) + framed("{\"seq\":9}"), 3);
        ASSERT_EQ(items.size(), 3u) << c.body;
        EXPECT_EQ(items[0].substr(0, 2), "X:") << c.body;
        EXPECT_NE(items[0].find(c.error), std::string::npos) << items[0];
        EXPECT_EQ(items[1], R"(M:{"seq":9})");
        EXPECT_EQ(items[2], "E");
    }
}

TEST(DapReader, AFaultOfTheFramingBreaksTheChannelAtOnce) {
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"Content-Length: 17000000\r\n\r\n{}", "over the limit"},
        {"Content-Length: 99999999999999999999999999\r\n\r\n", "over the limit"},
        {"Content-Length: 12x\r\n\r\n{}", "no number"},
        {"Content-Length: -2\r\n\r\n{}", "no number"},
        {"Content-Length:\r\n\r\n{}", "no number"},
        {"Content-Type: text\r\n\r\n{}", "without Content-Length"},
        {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "differ"},
        {"HELLO\r\n", "without a colon"},
        {std::string(5000, 'x'), "longer than 1024"},
        {"Content-Length: 2\r\n" + std::string(20, 'X') + ": y\r\n", ""},  // 17 lines below
    };
    for (const auto& c : cases) {
        std::string input = c.input;
        std::string error = c.error;
        if (error.empty()) {
            for (int i = 0; i < 16; ++i) input += "X-Header: y\r\n";
            error = "more than 16 header lines";
        }
        // What follows the fault is never read, however well formed.
        const std::vector<std::string> items = read_all(input + framed("{}"), 5);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back().substr(0, 2), "B:") << input.substr(0, 60);
        EXPECT_NE(items.back().find(error), std::string::npos) << items.back();
        for (size_t i = 0; i + 1 < items.size(); ++i)
            EXPECT_EQ(items[i].substr(0, 2), "M:") << "only messages before the fault";
    }
    // The input ends inside a message: its header, or a body shorter than its length.
    for (const char* input :
         {"Content-Length: 10\r\n\r\n{}", "Content-Len", "Content-Length: 2\r\n"})
        EXPECT_EQ(read_all(input, 3),
                  std::vector<std::string>{"B:the input ended inside a message"})
            << input;
}

TEST(DapReader, AFrameCarriesAnyTextAndReadsBack) {
    // A program prints any byte: text that is no UTF-8 is replaced, not thrown.
    const nlohmann::json message = {{"output", std::string("HI\xff\x01\n")}, {"seq", 3}};
    const std::vector<std::string> items = read_all(frame(message), 4);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0],
              "M:" + nlohmann::json({{"output", "HI\xef\xbf\xbd\x01\n"}, {"seq", 3}}).dump());
}

}  // namespace
}  // namespace h112::dap
