// What the default font does with the printable characters (the blank to
// the tilde), for drawing a text that adds to one already shown by its end
// alone: each character's advance, exactly as the text layout adds them
// up (a multiple of 1/64 pixel), and whether two characters follow each
// other in the layout as if each stood alone.
//
// Two characters do not when the font kerns the pair (A V: the V moves
// closer) or joins it into a ligature (f i: one glyph for both). A text
// shown whose last character and the new one follow each other cleanly,
// and whose last few glyphs do, can be drawn on by laying out only those
// glyphs and the new one at their place: every glyph then stands where,
// and looks as, the whole text laid out again would put it.
#pragma once

#include <QFont>
#include <array>
#include <cstdint>
#include <string_view>

namespace h112 {

class GlyphTable {
  public:
    explicit GlyphTable(const QFont& font);

    static bool printable(char c) { return c >= ' ' && c <= '~'; }

    // The advance of a printable character in pixels.
    double advance(char c) const { return advances_[index(c)]; }
    // The width of the whole text as the layout gives it, tabs, kerning
    // and all.
    double advance_of(std::string_view text) const;

    // Whether printable b follows printable a in the layout as if each stood
    // alone: the same two glyphs, b exactly one advance of a after a.
    // Asked of the font the first time a pair comes up, then remembered.
    bool clean_pair(char a, char b);

    // How far a glyph's ink may reach left of the start of its advance, and
    // right of its end, with a margin for the antialiased edge.
    double reach_left() const { return reach_left_; }
    double reach_right() const { return reach_right_; }

  private:
    static constexpr int kFirst = ' ';
    static constexpr int kCount = '~' - ' ' + 1;
    static size_t index(char c) { return static_cast<size_t>(c - kFirst); }

    QFont font_;
    std::array<double, kCount> advances_{};
    std::array<uint32_t, kCount> glyphs_{};  // each character's glyph, alone
    // 0: not asked yet, 1: clean, 2: kerned or joined.
    std::array<uint8_t, static_cast<size_t>(kCount* kCount)> pairs_{};
    double reach_left_ = 0;
    double reach_right_ = 0;
};

}  // namespace h112
