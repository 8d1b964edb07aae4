// The retained picture of a headless window: which glyph's cell starts at
// each place, and in which colour, in the headless backend's fixed font.
//
// Every row on which something was drawn (a row is a top edge, y) holds
// its cells side by side, one for each x from 0; a glyph drawn left of the
// window's edge is not kept (nothing of the machine draws there). Read as
// a whole it behaves like a map of rows to maps of cells: size() is the
// number of rows that hold a glyph, and iterating gives (y, row) in the
// order of y and, in a row, (x, glyph) in the order of x.
//
// Each row also remembers the last text drawn on it, for as long as its
// cells still show that text untouched: a text drawn at the same place
// and in the same colour that only adds characters to it (the teletype's
// current line, one character after another) then draws only what it
// adds, which leaves the same picture as drawing it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace h112 {

struct HeadlessGlyph {
    char c = ' ';
    Rgb color;
};

class HeadlessPicture {
  public:
    static constexpr int32_t kGlyphWidth = 8;
    static constexpr int32_t kBlankWidth = 4;
    static constexpr int32_t kGlyphHeight = 13;

    static int32_t advance(char c) { return c == ' ' ? kBlankWidth : kGlyphWidth; }

  private:
    struct Cell {
        HeadlessGlyph glyph;
        bool set = false;
    };
    // The last text drawn on a row, while nothing has covered any of its
    // cells since.
    struct LastText {
        bool valid = false;
        int32_t x = 0;
        int32_t width = 0;
        Rgb color;
        std::string text;
    };
    struct RowCells {
        int32_t y = 0;
        int32_t glyphs = 0;       // cells set
        std::vector<Cell> cells;  // by x
        LastText last;
    };

  public:
    // The glyphs of one row, in the order of x.
    class Row {
      public:
        class Iterator {
          public:
            std::pair<int32_t, const HeadlessGlyph&> operator*() const {
                return {static_cast<int32_t>(at_), cells_[at_].glyph};
            }
            Iterator& operator++() {
                ++at_;
                skip();
                return *this;
            }
            bool operator!=(const Iterator& other) const { return at_ != other.at_; }

          private:
            friend class Row;
            Iterator(const std::vector<Cell>& cells, size_t at) : cells_(cells), at_(at) { skip(); }
            void skip() {
                while (at_ < cells_.size() && !cells_[at_].set) ++at_;
            }
            const std::vector<Cell>& cells_;
            size_t at_;
        };

        Iterator begin() const { return {row_.cells, 0}; }
        Iterator end() const { return {row_.cells, row_.cells.size()}; }
        size_t size() const { return static_cast<size_t>(row_.glyphs); }

      private:
        friend class HeadlessPicture;
        explicit Row(const RowCells& row) : row_(row) {}
        const RowCells& row_;
    };

    // The rows that hold a glyph, in the order of y.
    class Iterator {
      public:
        std::pair<int32_t, Row> operator*() const { return {rows_[at_].y, Row(rows_[at_])}; }
        Iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

      private:
        friend class HeadlessPicture;
        Iterator(const std::vector<RowCells>& rows, size_t at) : rows_(rows), at_(at) { skip(); }
        void skip() {
            while (at_ < rows_.size() && rows_[at_].glyphs == 0) ++at_;
        }
        const std::vector<RowCells>& rows_;
        size_t at_;
    };

    Iterator begin() const { return {rows_, 0}; }
    Iterator end() const { return {rows_, rows_.size()}; }
    size_t size() const;

    // The text drawn opaque from (x, y): every glyph whose cell overlaps
    // the new cells is covered first.
    void draw_text(int32_t x, int32_t y, std::string_view text, Rgb color);
    // Covers every glyph whose cell overlaps the strip from (x, y).
    void erase_strip(int32_t x, int32_t y, int32_t width);

    // The glyph whose cell starts at (x, y), or nullptr.
    const HeadlessGlyph* glyph_at(int32_t x, int32_t y) const;
    // Everything on the row whose top edge is y, in the order of x, with
    // blank gaps given back as blanks.
    std::string row_text(int32_t y) const;

  private:
    const RowCells* find_row(int32_t y) const;
    RowCells& row(int32_t y);
    void place(RowCells& row, int32_t x, std::string_view text, Rgb color);

    std::vector<RowCells> rows_;  // in the order of y
};

}  // namespace h112
