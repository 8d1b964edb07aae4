#include "storage/word_file.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace h112 {

namespace {

bool is_digit(int byte) {
    return byte >= '0' && byte <= '9';
}
bool starts_number(int byte) {
    return is_digit(byte) || byte == '-';
}
bool in_number(int byte) {
    return is_digit(byte) || byte == '.' || byte == '-';
}

// The value of one number's text, given a byte at a time: "-", integer
// digits, ".", fraction digits; whatever breaks that order ends the value.
// Only what decides the nearest integer is kept, so a text of any length is
// read exactly.
class NumberValue {
public:
    void add(int byte) {
        switch (part_) {
            case Part::Sign:
                part_ = Part::Integer;
                if (byte == '-') {
                    negative_ = true;
                    return;
                }
                [[fallthrough]];
            case Part::Integer:
                if (is_digit(byte)) {
                    const uint64_t grown = magnitude_ * 10 + static_cast<uint64_t>(byte - '0');
                    magnitude_ = grown < kBeyondRange ? grown : kBeyondRange;
                } else {
                    part_ = byte == '.' ? Part::Fraction : Part::Done;
                }
                return;
            case Part::Fraction:
                if (!is_digit(byte)) {
                    part_ = Part::Done;
                } else if (!first_fraction_seen_) {
                    first_fraction_ = byte - '0';
                    first_fraction_seen_ = true;
                } else if (byte != '0') {
                    later_fraction_nonzero_ = true;
                }
                return;
            case Part::Done: return;
        }
    }

    // The nearest integer, a value exactly halfway going to the even one,
    // held within the range of a 32-bit word.
    int32_t nearest() const {
        const bool round_up =
            first_fraction_ > 5 ||
            (first_fraction_ == 5 && (later_fraction_nonzero_ || magnitude_ % 2 == 1));
        const uint64_t rounded = magnitude_ + (round_up ? 1 : 0);
        constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
        if (!negative_) return static_cast<int32_t>(rounded < kMax ? rounded : kMax);
        if (rounded > kMax) return std::numeric_limits<int32_t>::min();
        return -static_cast<int32_t>(rounded);
    }

private:
    enum class Part : uint8_t { Sign, Integer, Fraction, Done };
    // Larger than any 32-bit magnitude even after rounding up; a longer
    // integer part stays here.
    static constexpr uint64_t kBeyondRange = uint64_t{1} << 32;

    Part part_ = Part::Sign;
    bool negative_ = false;
    uint64_t magnitude_ = 0;  // the integer part
    int first_fraction_ = 0;  // the first digit after the full stop
    bool first_fraction_seen_ = false;
    bool later_fraction_nonzero_ = false;
};

}  // namespace

bool WordFile::open(const std::string& name, FileMode mode) {
    PlatformFile opened;
    bool ok = false;
    switch (mode) {
        case FileMode::Read: ok = opened.open_read(name); break;
        case FileMode::Write: ok = opened.open_write(name); break;
        case FileMode::Replace: ok = opened.open_temp_beside(name); break;
    }
    if (!ok) {
        error_ = opened.error();
        return false;
    }
    PlatformFile displaced = std::exchange(file_, std::move(opened));
    displaced.close();
    mode_ = mode;
    name_ = name;
    write_failed_ = false;
    return true;
}

bool WordFile::close() {
    if (!is_open()) return true;
    PlatformFile file = std::move(file_);
    bool ok = !write_failed_;
    if (ok && mode_ == FileMode::Replace) ok = file.sync() && file.rename_to(name_);
    if (!ok) error_ = file.error();
    if (!file.close() && ok) {
        error_ = file.error();
        ok = false;
    }
    write_failed_ = false;
    return ok;
}

void WordFile::write_word(int32_t value) {
    if (!is_open() || mode_ == FileMode::Read) return;
    // A replacement that lost a word is dropped at close; stop writing it.
    if (write_failed_ && mode_ == FileMode::Replace) return;
    char text[16];  // " -2147483648 " at the longest
    text[0] = ' ';
    char* end = std::to_chars(text + 1, text + sizeof text - 1, value).ptr;
    *end++ = ' ';
    if (!file_.write_all(std::string_view(text, static_cast<size_t>(end - text))))
        write_failed_ = true;
}

bool WordFile::read_word(int32_t& target) {
    if (!is_open()) return false;
    int byte = file_.read_byte();
    while (byte != PlatformFile::kEnd && !starts_number(byte)) byte = file_.read_byte();
    if (byte == PlatformFile::kEnd) {
        target = 0;
        return false;
    }
    NumberValue value;
    for (; byte != PlatformFile::kEnd && in_number(byte); byte = file_.read_byte()) value.add(byte);
    // The byte that ended the number has been read and is dropped with it.
    target = value.nearest();
    return true;
}

}  // namespace h112
