// A push button of a machine window that never paints while it handles
// the mouse.
//
// A plain push button repaints itself at once, and hands the picture to
// the window system, when it is pressed and again when it is released,
// before it reports the click; under X each of those costs a round trip to
// the server, so a click on RN/STP during a run would wait a millisecond
// or more for two pictures of the button. This one only marks itself down
// or up and lets the next paint pass (the event loop at rest, the run
// loop's pump during a run) show it, and reports the click as soon as the
// button is released over itself.
//
// It tracks the mouse as a push button does: down while the left button
// is held over it, up when the pointer leaves it, a click only for a
// release over it. The space bar still presses it through the push
// button's own keyboard handling.
#pragma once

#include <QPushButton>

namespace h112 {

class QtButton final : public QPushButton {
  public:
    QtButton(const QString& label, QWidget* parent) : QPushButton(label, parent) {}

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    bool tracking_ = false;  // the left button went down over this button
};

}  // namespace h112
