// Fixtures for the Qt backend's tests: a backend whose windows record the
// events they receive, and a whole machine with its windows open.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QRect>
#include <QWindow>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/machine.h"
#include "panel/windows.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_window.h"

namespace h112::test {

struct Delivered {
    WindowId window;
    WindowEvent event;
    friend bool operator==(const Delivered& a, const Delivered& b) {
        return a.window == b.window && a.event.kind == b.event.kind &&
               a.event.value == b.event.value;
    }
};

class RecordingPlatform : public testing::Test {
  protected:
    QtPlatform platform;
    std::vector<Delivered> delivered;
    // Called after an event is recorded, to let a test act inside a handler.
    std::function<void(WindowId, const WindowEvent&)> also;

    WindowId open(const WindowFrame& frame = {"Test", 100, 100, 400, 200}) {
        auto id = std::make_shared<WindowId>(kNoWindow);
        *id = platform.open_window(frame, [this, id](const WindowEvent& e) {
            delivered.push_back({*id, e});
            if (also) also(*id, e);
        });
        return *id;
    }

    // Delivers what is pending, the way the main loop would.
    void settle() {
        for (int i = 0; i < 3; ++i) platform.poll_events();
    }

    std::vector<Delivered> take() { return std::exchange(delivered, {}); }
};

class QtMachine : public testing::Test {
  protected:
    QtPlatform platform;
    Machine m{platform};

    void SetUp() override { create_windows(m.panel); }

    QtWindow& panel() { return *platform.widget(m.panel.windows.panel); }
};

// The window system asks the window to close, as for a click on its close
// box: the request goes to the native window and waits for the next pump.
inline void request_close(QWidget* window) {
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->windowHandle(), nullptr);
    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
}

// Whether any pixel inside `box` is darker than a light grey.
inline bool has_ink(const QImage& picture, const QRect& box) {
    const QRect inside = box & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 160) return true;
    return false;
}

}  // namespace h112::test
