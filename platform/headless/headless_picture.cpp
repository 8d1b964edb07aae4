/*
 * Updates sorted rows of cells as text is drawn and strips are erased, and answers lookups by a
 * row's exact top edge. Drawing first erases what the new text covers, on its own row and on rows
 * that overlap it in height, then places the glyphs. A row is created when first drawn on and
 * stays for good; once erased it has a glyph count of 0, which size() and iteration pass over.
 */
#include "platform/headless/headless_picture.h"

#include <algorithm>

namespace h112 {

namespace {

int32_t width_of(std::string_view text) {
    int32_t width = 0;
    for (char c : text) width += HeadlessPicture::advance(c);
    return width;
}

}  // namespace

size_t HeadlessPicture::size() const {
    return static_cast<size_t>(
        std::count_if(rows_.begin(), rows_.end(), [](const RowCells& r) { return r.glyphs > 0; }));
}

const HeadlessPicture::RowCells* HeadlessPicture::find_row(int32_t y) const {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), y,
                               [](const RowCells& r, int32_t at) { return r.y < at; });
    return it != rows_.end() && it->y == y ? &*it : nullptr;
}

// A new row is inserted at its sorted place, which moves the rows behind it, so a pointer or
// reference to a row taken earlier must not be used after this call.
HeadlessPicture::RowCells& HeadlessPicture::row(int32_t y) {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), y,
                               [](const RowCells& r, int32_t at) { return r.y < at; });
    if (it != rows_.end() && it->y == y) return *it;
    RowCells fresh;
    fresh.y = y;
    return *rows_.insert(it, std::move(fresh));
}

void HeadlessPicture::erase_strip(int32_t x, int32_t y, int32_t width) {
    if (width <= 0) return;
    const int32_t right = x + width;
    // Rows up to 12 pixels above or below still overlap: a strip at y 20 reaches the rows from 8
    // to 32.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), y - kGlyphHeight + 1,
                               [](const RowCells& r, int32_t at) { return r.y < at; });
    for (; it != rows_.end() && it->y < y + kGlyphHeight; ++it) {
        RowCells& r = *it;
        // The last text of a row stays what its cells show only while
        // nothing covers any of them.
        if (r.last.valid && r.last.x < right && x < r.last.x + r.last.width) r.last.valid = false;
        const int32_t end = std::min(right, static_cast<int32_t>(r.cells.size()));
        // A glyph that starts up to 7 pixels left of the strip can still reach into it: for x 20,
        // one at 13 ends at 21 and is covered.
        for (int32_t at = std::max(0, x - kGlyphWidth + 1); at < end; ++at) {
            Cell& cell = r.cells[static_cast<size_t>(at)];
            // Every glyph whose cell overlaps the strip is covered.
            if (cell.set && at + advance(cell.glyph.c) > x) {
                cell.set = false;
                --r.glyphs;
            }
        }
    }
}

void HeadlessPicture::place(RowCells& r, int32_t x, std::string_view text, Rgb color) {
    const int32_t right = x + width_of(text);
    if (right > static_cast<int32_t>(r.cells.size())) r.cells.resize(static_cast<size_t>(right));
    int32_t at = x;
    for (char c : text) {
        // Blanks only move the place on and leave no cell, so "a b" from x 0 sets cells 0 and 12.
        if (c != ' ' && at >= 0) {
            Cell& cell = r.cells[static_cast<size_t>(at)];
            if (!cell.set) ++r.glyphs;
            cell = {{c, color}, true};
        }
        at += advance(c);
    }
}

void HeadlessPicture::draw_text(int32_t x, int32_t y, std::string_view text, Rgb color) {
    if (text.empty()) return;
    const RowCells* found = find_row(y);
    if (found != nullptr) {
        const LastText& last = found->last;
        if (last.valid && last.x == x && last.color == color && text.size() >= last.text.size() &&
            text.starts_with(last.text)) {
            // What the row shows already; only the characters added are drawn.
            const std::string_view added = text.substr(last.text.size());
            if (added.empty()) return;
            // With "AB" at x 0 remembered, drawing "ABC" erases and places only from 16 on, and
            // the remembered width grows from 16 to 24.
            const int32_t at = x + last.width;
            const int32_t width = width_of(added);
            erase_strip(at, y, width);  // beside the last text, which stays
            RowCells& r = row(y);
            place(r, at, added, color);
            r.last.text.append(added);
            r.last.width += width;
            return;
        }
    }
    erase_strip(x, y, width_of(text));
    RowCells& r = row(y);
    place(r, x, text, color);
    r.last.valid = true;
    r.last.x = x;
    r.last.width = width_of(text);
    r.last.color = color;
    r.last.text.assign(text);
}

const HeadlessGlyph* HeadlessPicture::glyph_at(int32_t x, int32_t y) const {
    const RowCells* r = find_row(y);
    if (r == nullptr || x < 0 || x >= static_cast<int32_t>(r->cells.size())) return nullptr;
    const Cell& cell = r->cells[static_cast<size_t>(x)];
    return cell.set ? &cell.glyph : nullptr;
}

std::string HeadlessPicture::row_text(int32_t y) const {
    const RowCells* r = find_row(y);
    if (r == nullptr) return {};
    std::string text;
    int32_t at = 0;
    for (const auto& [x, g] : Row(*r)) {
        // Gaps count from x 0 and are rounded down to whole blanks: 10 empty pixels give two.
        if (x > at) text.append(static_cast<size_t>((x - at) / kBlankWidth), ' ');
        text += g.c;
        at = x + advance(g.c);
    }
    return text;
}

}  // namespace h112
