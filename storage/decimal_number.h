// A decimal number read a character at a time: an optional "-", integer
// digits, and after a "." fraction digits; the first character that breaks
// that order ends the number. Its value is the nearest integer, an exact
// half going to the even one, held within the 32-bit range. Only what
// decides that integer is kept, so a text of any length is read exactly.
#pragma once

#include <cstdint>
#include <limits>

namespace h112 {

class DecimalNumber {
  public:
    void add(int byte) {
        switch (stage_) {
            case Stage::Sign:
                stage_ = Stage::Integer;
                if (byte == '-') {
                    negative_ = true;
                    return;
                }
                [[fallthrough]];
            case Stage::Integer:
                if ((byte >= '0' && byte <= '9')) {
                    const uint64_t grown = magnitude_ * 10 + static_cast<uint64_t>(byte - '0');
                    magnitude_ = grown < kBeyondRange ? grown : kBeyondRange;
                } else {
                    stage_ = byte == '.' ? Stage::Fraction : Stage::Done;
                }
                return;
            case Stage::Fraction:
                if (!(byte >= '0' && byte <= '9')) {
                    stage_ = Stage::Done;
                } else if (!first_fraction_seen_) {
                    first_fraction_ = byte - '0';
                    first_fraction_seen_ = true;
                } else if (byte != '0') {
                    later_fraction_nonzero_ = true;
                }
                return;
            case Stage::Done: return;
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
    enum class Stage : uint8_t { Sign, Integer, Fraction, Done };
    // Larger than any 32-bit magnitude even after rounding up; a longer
    // integer part stays here.
    static constexpr uint64_t kBeyondRange = uint64_t{1} << 32;

    Stage stage_ = Stage::Sign;
    bool negative_ = false;
    uint64_t magnitude_ = 0;  // the integer part
    int first_fraction_ = 0;  // the first digit after the full stop
    bool first_fraction_seen_ = false;
    bool later_fraction_nonzero_ = false;
};

}  // namespace h112
