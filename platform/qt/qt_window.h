// One top-level window of the machine: caption, close and maximise boxes,
// fixed size, a white client area painted from a retained picture, and its
// menu bar, push buttons and edit fields. Everything the operator does in
// it goes out as WindowEvents through `notify`.
//
// A key pressed while the window itself has the focus goes out as KeyDown,
// then as Char when it types a character, or as Paste for the paste keys.
// Keys reach the window's own events only while the window itself has the
// keyboard focus: a focused button takes only the space bar (which presses
// it) and lets no other key through to the window; a focused field keeps
// its keys, Tab included.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/dirty_boxes.h"

class QMenuBar;
class QPushButton;

namespace h112 {

class QtField;

class QtWindow final : public QWidget {
  public:
    using Notify = std::function<void(const WindowEvent&)>;

    QtWindow(const std::string& caption, QSize picture_size, Notify notify);
    ~QtWindow() override;

    void set_menu_bar(const std::vector<Menu>& menus);
    void add_button(const ControlPlacement& control);
    void add_field(const ControlPlacement& control);

    QPushButton* button(int32_t id) const;
    QtField* field(int32_t id) const;
    QMenuBar* menu_bar() const { return menu_bar_; }

    // Keyboard focus to the window itself, which becomes the active window.
    void take_focus();

    // The window is closing: it reports nothing more.
    void silence();

    // Drawing into the retained picture, in client pixels. What was drawn
    // is repainted at the next flush_drawing, and only the boxes it covers.
    const QImage& picture() const { return picture_; }
    void draw_text(QPoint at, const QString& text, QColor color, const QFont& font,
                   const QFontMetrics& metrics);
    // Copies a prepared picture of a text (see QtPlatform) to `at`.
    void blit(QPoint at, const QImage& prepared);
    void whiten(const QRect& box);
    void flush_drawing();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    void report(const WindowEvent& e) const {
        if (notify_) notify_(e);
    }

    Notify notify_;
    QImage picture_;
    DirtyBoxes dirty_;  // drawn since the last flush
    QMenuBar* menu_bar_ = nullptr;
    std::map<int32_t, QPushButton*> buttons_;
    std::map<int32_t, QtField*> fields_;
};

}  // namespace h112
