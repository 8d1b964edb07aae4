// What every fuzz target's check shares: the input read front to back,
// scratch directories, plain file reading and writing, and the ending of a
// target on a failure. Each check is a function run on one input, giving ""
// when the input passes and otherwise what failed; the targets abort on a
// failure, so that libFuzzer keeps the input, and the unit tests replay the
// seeds and the inputs the fuzzers found through the same functions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace h112::fuzz {

// An input read front to back; past its end every byte reads as 0.
class InputBytes {
  public:
    explicit InputBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return at_ >= bytes_.size(); }
    uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
    uint16_t u16() {
        const auto low = static_cast<uint16_t>(byte());
        return static_cast<uint16_t>(low | static_cast<uint16_t>(byte() << 8));
    }
    // The next `length` bytes (fewer at the end) as a text.
    std::string text(size_t length);
    std::span<const uint8_t> rest() const { return bytes_.subspan(std::min(at_, bytes_.size())); }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// A directory of its own under `base` (the temporary directory, $TMPDIR),
// removed with everything in it at the end.
class ScratchDir {
  public:
    explicit ScratchDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Removes everything in the directory.
    void clear() const;

  private:
    std::filesystem::path path_;
};

// The working directory of a check that reaches files by the machine's
// names (tapes, the memory image): the scratch directory, emptied first,
// for as long as this lives; then the working directory it found again.
class InScratchDir {
  public:
    explicit InScratchDir(const ScratchDir& dir);
    ~InScratchDir();
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

  private:
    std::filesystem::path before_;
};

// Writes a regular file; a FIFO or a device of that name is left alone
// (opening a FIFO without a reader would wait for one).
bool write_file(const std::string& name, std::string_view bytes);
std::string read_file(const std::string& name);

// What a fuzz target does with a check's result: a failure is told and ends
// the process, which libFuzzer takes for a crash and keeps the input of.
void stop_on_failure(const char* target, const std::string& failure);

}  // namespace h112::fuzz
