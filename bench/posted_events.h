// The events the operator thread (Poster) posts, made beforehand on the
// main thread: the poster's thread only hands them to Qt's queue.
#pragma once

#include <QEvent>
#include <cstddef>
#include <memory>
#include <vector>

class QPushButton;

namespace h112::bench {

// `count` presses of the key A, typing "a".
std::vector<std::unique_ptr<QEvent>> key_presses(size_t count);

// `count` clicks in the middle of `button`: a press and a release each.
std::vector<std::unique_ptr<QEvent>> clicks(const QPushButton& button, size_t count);

}  // namespace h112::bench
