// What a window drew since its last repaint, as a few boxes.
//
// The machine draws in text rows: the lamp row, the selection, mode and
// run lamps, a line of the display or the teletype. A single bounding box
// of all of it would span the rows in between (and the buttons there,
// which Qt would then repaint too), so each drawing joins the box of the
// rows it shares, and a new row starts a box of its own. When the boxes
// run out, a drawing joins the last one: the boxes always cover all that
// was drawn.
#pragma once

#include <QRect>
#include <QRegion>
#include <array>
#include <cstddef>

namespace h112 {

class DirtyBoxes {
  public:
    void add(const QRect& box) {
        if (box.isEmpty()) return;
        for (size_t i = 0; i < count_; ++i) {
            QRect& r = boxes_[i];
            if (box.top() <= r.bottom() && r.top() <= box.bottom()) {
                r |= box;
                return;
            }
        }
        if (count_ < boxes_.size()) {
            boxes_[count_++] = box;
        } else {
            boxes_[count_ - 1] |= box;
        }
    }

    bool empty() const { return count_ == 0; }

    QRegion region() const {
        QRegion r;
        for (size_t i = 0; i < count_; ++i) r += boxes_[i];
        return r;
    }

    void clear() { count_ = 0; }

  private:
    std::array<QRect, 8> boxes_{};
    size_t count_ = 0;
};

}  // namespace h112
