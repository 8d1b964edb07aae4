/*
 * Measures a font's printable characters one by one at construction, then answers from those
 * tables. Pairs are too many to lay out in advance, so clean_pair shapes each on first demand and
 * compares the result with the two single glyphs. Both steps use the same shape function, so their
 * glyph numbers can be compared.
 */
#include "platform/qt/glyph_table.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <algorithm>

namespace h112 {

namespace {

// The antialiased edge of a glyph reaches up to about a pixel past the
// bearings the font gives for it.
constexpr double kEdge = 2.0;

struct Shaped {
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

Shaped shape(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a character or a pair needs, so that the line never wraps.
    line.setLineWidth(1e6);
    layout.endLayout();
    Shaped shaped;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        shaped.glyphs += run.glyphIndexes();
        shaped.positions += run.positions();
    }
    return shaped;
}

}  // namespace

GlyphTable::GlyphTable(const QFont& font) : font_(font) {
    const QFontMetricsF metrics(font_);
    double left = 0, right = 0;
    for (int code = kFirst; code < kFirst + kCount; ++code) {
        const char c = static_cast<char>(code);
        const QString alone(QChar{code});
        advances_[index(c)] = metrics.horizontalAdvance(alone);
        const Shaped shaped = shape(alone, font_);
        // 0 stands for a character that did not come out as exactly one glyph; clean_pair refuses
        // every pair that has one.
        glyphs_[index(c)] = shaped.glyphs.size() == 1 ? shaped.glyphs[0] : 0;
        // A negative bearing means ink outside the advance: a left bearing of -1.5 gives 1.5 here,
        // and a reach of 3.5 with kEdge added.
        left = std::max(left, -metrics.leftBearing(QChar{code}));
        right = std::max(right, -metrics.rightBearing(QChar{code}));
    }
    reach_left_ = left + kEdge;
    reach_right_ = right + kEdge;
}

double GlyphTable::advance_of(std::string_view text) const {
    return QFontMetricsF(font_).horizontalAdvance(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

bool GlyphTable::clean_pair(char a, char b) {
    // One row of 95 entries for each first character: 'A' (33) before 'V' (54) is entry 33 * 95 +
    // 54 = 3189.
    uint8_t& known = pairs_[index(a) * kCount + index(b)];
    if (known == 0) {
        const QChar both[] = {QChar{a}, QChar{b}};
        const QString pair(both, 2);
        const Shaped shaped = shape(pair, font_);
        const bool clean = glyphs_[index(a)] != 0 && glyphs_[index(b)] != 0 &&
                           shaped.glyphs.size() == 2 && shaped.glyphs[0] == glyphs_[index(a)] &&
                           shaped.glyphs[1] == glyphs_[index(b)] &&
                           shaped.positions[1].x() - shaped.positions[0].x() == advance(a) &&
                           QFontMetricsF(font_).horizontalAdvance(pair) == advance(a) + advance(b);
        known = clean ? 1 : 2;
    }
    return known == 1;
}

}  // namespace h112
