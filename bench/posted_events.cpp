/*
 * Builds Qt input events ahead of time, so that a benchmark only has to hand them over one by one;
 * each list owns its events until the caller releases them.
 */
#include "bench/posted_events.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace h112::bench {

std::vector<std::unique_ptr<QEvent>> key_presses(size_t count) {
    std::vector<std::unique_ptr<QEvent>> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                                                   QStringLiteral("a")));
    return keys;
}

std::vector<std::unique_ptr<QEvent>> clicks(const QPushButton& button, size_t count) {
    // The button's centre, mapped to the screen once: events made here keep this position if the
    // button later moves or is resized.
    const QPointF local(button.width() / 2.0, button.height() / 2.0);
    const QPointF global = button.mapToGlobal(local);
    std::vector<std::unique_ptr<QEvent>> events;
    for (size_t i = 0; i < count; ++i) {
        events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, local, global,
                                                       Qt::LeftButton, Qt::LeftButton,
                                                       Qt::NoModifier));
        // The second button argument is what is still held after the event, hence none on release.
        // Presses stand at even indices and releases at odd ones, 2 * count events in all.
        events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, local, global,
                                                       Qt::LeftButton, Qt::NoButton,
                                                       Qt::NoModifier));
    }
    return events;
}

}  // namespace h112::bench
