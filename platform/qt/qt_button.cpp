#include "platform/qt/qt_button.h"

#include <QMouseEvent>

namespace h112 {

void QtButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !hitButton(e->position().toPoint())) {
        e->ignore();
        return;
    }
    tracking_ = true;
    setDown(true);  // shown by the next paint pass
    e->accept();
}

void QtButton::mouseMoveEvent(QMouseEvent* e) {
    if (!tracking_ || !(e->buttons() & Qt::LeftButton)) {
        e->ignore();
        return;
    }
    setDown(hitButton(e->position().toPoint()));
    e->accept();
}

void QtButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !tracking_) {
        e->ignore();
        return;
    }
    tracking_ = false;
    const bool over = isDown() && hitButton(e->position().toPoint());
    setDown(false);
    e->accept();
    // click() reports pressed, released and clicked without painting; the
    // handler may run the machine for a long time, with the button shown up.
    if (over) click();
}

}  // namespace h112
