// The life of the program on the headless backend: start-up reads the
// memory image, shut-down writes it back and closes every window, and a
// memory image that cannot be written is reported and may be retried.
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/forwarding_platform.h"
#include "platform/headless/headless_platform.h"
#include "temp_dir.h"

namespace h112 {
namespace {

using test::TempDir;

// The operator who, asked about a failed save, frees the file's name and
// answers Retry once.
class FreeingOperator final : public ForwardingPlatform {
  public:
    FreeingOperator(Platform& inner, std::filesystem::path in_the_way)
        : ForwardingPlatform(inner), in_the_way_(std::move(in_the_way)) {}

    FailureChoice report_failure(const std::string& message, const std::string& give_up,
                                 const std::string& /*retry*/) override {
        ++reports;
        last_message = message;
        last_give_up = give_up;
        std::filesystem::remove_all(in_the_way_);
        return FailureChoice::Retry;
    }

    int reports = 0;
    std::string last_message, last_give_up;

  private:
    std::filesystem::path in_the_way_;
};

class Lifecycle : public ::testing::Test {
  protected:
    TempDir dir{"lifecycle"};
    test::ScopedWorkingDirectory cwd{dir.dir()};
    HeadlessPlatform platform;

    static std::string image_with(const std::string& first_numbers, size_t numbers) {
        std::string bytes = first_numbers;
        for (size_t i = 0; i < numbers; ++i) bytes += " 0 ";
        return bytes;
    }
};

TEST_F(Lifecycle, StartUpReadsTheImageAndShutDownWritesItBack) {
    dir.put("mainmem.112", " 5  -6 ");
    Machine m(platform);
    m.state.main_memory[100] = 99;
    start_up(m);
    EXPECT_EQ(m.state.main_memory[0], 5);
    EXPECT_EQ(m.state.main_memory[1], -6);
    EXPECT_EQ(m.state.main_memory[100], 0) << "a short image reads as 0 past its end";
    EXPECT_EQ(m.state.selected_register, 2);
    EXPECT_EQ(m.event_loop_active, 1);
    EXPECT_EQ(platform.open_windows().size(), 5u);  // all but the Break window
    EXPECT_FALSE(m.word_file.is_open());

    m.state.main_memory[2] = 7;
    m.state.main_memory[100] = 0;
    EXPECT_EQ(shut_down(m), 0);
    EXPECT_EQ(dir.contents("mainmem.112"), " 5  -6  7 " + image_with("", 8189));
    EXPECT_TRUE(platform.open_windows().empty());
    EXPECT_TRUE(platform.failures_reported.empty());
}

TEST_F(Lifecycle, AnImageThatCannotBeWrittenIsReportedAndTheProgramStillEnds) {
    Machine m(platform);
    m.state.main_memory[100] = 99;
    start_up(m);
    EXPECT_EQ(m.state.main_memory[100], 99) << "no image leaves memory as it was";
    std::filesystem::create_directory(dir.path("mainmem.112"));  // in the file's way
    platform.failure_answer = FailureChoice::GiveUp;
    EXPECT_EQ(shut_down(m), 0);
    ASSERT_EQ(platform.failures_reported.size(), 1u);
    EXPECT_NE(platform.failures_reported[0].find("mainmem.112"), std::string::npos)
        << platform.failures_reported[0];
    EXPECT_EQ(platform.give_up_answers, std::vector<std::string>{"Quit without saving"});
    EXPECT_TRUE(platform.open_windows().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("mainmem.112")));
}

TEST_F(Lifecycle, ABoxLeftWithoutAChoiceGoesBackToTheMachine) {
    Machine m(platform);
    start_up(m);
    std::filesystem::create_directory(dir.path("mainmem.112"));
    m.state.main_memory[0] = 42;
    platform.failure_answers = {FailureChoice::Dismissed, FailureChoice::Dismissed};
    int idles = 0;
    platform.on_idle = [&] {
        // Back at the machine: windows open, memory as it was, the loop going.
        ++idles;
        EXPECT_EQ(platform.open_windows().size(), 5u);
        EXPECT_EQ(m.event_loop_active, 1);
        EXPECT_EQ(m.state.main_memory[0], 42);
        if (idles == 2) std::filesystem::remove_all(dir.path("mainmem.112"));
        platform.post(m.panel.windows.panel, {EventKind::Close});  // close again
    };
    EXPECT_EQ(shut_down(m), 0);
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(platform.failures_reported.size(), 2u);
    EXPECT_EQ(dir.contents("mainmem.112"), image_with(" 42 ", 8191)) << "saved at the third close";
    EXPECT_TRUE(platform.open_windows().empty());
}

// An image that is there but could not be read at start-up is not saved
// over without asking: keeping it quits without the save; Save saves.
TEST_F(Lifecycle, AnImageThatCouldNotBeReadIsNotSavedOverWithoutAsking) {
    {
        std::filesystem::create_directory(dir.path("mainmem.112"));  // exists, cannot be read
        Machine m(platform);
        m.state.main_memory[3] = 33;
        start_up(m);
        EXPECT_EQ(m.state.main_memory[3], 33) << "memory keeps what it held";
        EXPECT_NE(m.image_unreadable.find("mainmem.112"), std::string::npos) << m.image_unreadable;
        platform.failure_answers = {FailureChoice::GiveUp};
        EXPECT_EQ(shut_down(m), 0);
        ASSERT_EQ(platform.failures_reported.size(), 1u) << "asked once, nothing tried";
        EXPECT_NE(platform.failures_reported[0].find("could not be read"), std::string::npos);
        EXPECT_EQ(platform.retry_answers, std::vector<std::string>{"Save"});
        EXPECT_EQ(platform.give_up_answers, std::vector<std::string>{"Keep the old file and quit"});
        EXPECT_TRUE(std::filesystem::is_directory(dir.path("mainmem.112")));
    }
    // Save: the save goes ahead (here it fails on the directory and says so).
    HeadlessPlatform other;
    Machine m(other);
    start_up(m);
    other.failure_answers = {FailureChoice::Retry, FailureChoice::GiveUp};
    EXPECT_EQ(shut_down(m), 0);
    ASSERT_EQ(other.failures_reported.size(), 2u);
    EXPECT_NE(other.failures_reported[1].find("could not be saved"), std::string::npos);

    // Once the image reads again, nothing is asked.
    std::filesystem::remove_all(dir.path("mainmem.112"));
    dir.put("mainmem.112", " 1 ");
    HeadlessPlatform third;
    Machine n(third);
    start_up(n);
    EXPECT_TRUE(n.image_unreadable.empty());
    EXPECT_EQ(shut_down(n), 0);
    EXPECT_TRUE(third.failures_reported.empty());
}

TEST_F(Lifecycle, RetryAfterTheOperatorFreedTheNameSaves) {
    FreeingOperator op(platform, dir.path("mainmem.112"));
    Machine m(op);
    start_up(m);
    std::filesystem::create_directory(dir.path("mainmem.112"));
    m.state.main_memory[0] = 42;
    EXPECT_EQ(shut_down(m), 0);
    EXPECT_EQ(op.reports, 1);
    EXPECT_EQ(op.last_give_up, "Quit without saving");
    EXPECT_EQ(dir.contents("mainmem.112"), image_with(" 42 ", 8191));
}

}  // namespace
}  // namespace h112
