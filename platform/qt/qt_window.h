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
#include <string_view>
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
    // Each returns the box it drew (empty when it drew nothing).
    const QImage& picture() const { return picture_; }
    QRect draw_text(QPoint at, const QString& text, QColor color, const QFont& font,
                    const QFontMetrics& metrics);
    // Copies a prepared picture of a text (see QtPlatform) to `at`.
    QRect blit(QPoint at, const QImage& prepared);
    void whiten(const QRect& box);
    // Has what was drawn since the last flush repainted; false when nothing was.
    bool flush_drawing();

    // A text drawn and still shown as it was drawn: nothing has been drawn
    // over any of its cells since. The window keeps the last one drawn on
    // each row.
    struct ShownText {
        bool valid = false;
        QPoint at;
        Rgb color;
        std::string text;
        QRect box;            // its cells
        double advance = -1;  // its exact advance once somebody asked for it (-1: not yet)
    };
    // The text shown from exactly `at`, or nullptr.
    ShownText* shown_at(QPoint at);
    // The same text shown in the same colour at another place whose cells,
    // moved to `at`, would lie inside the picture and not over its own,
    // or nullptr.
    const ShownText* shown_elsewhere(QPoint at, std::string_view text, Rgb color) const;
    // Copies the cells of a text shown to `at`; returns the box drawn.
    QRect copy_shown(const ShownText& shown, QPoint at);
    // The text just drawn into `box` from `at`.
    void remember_shown(QPoint at, std::string_view text, Rgb color, const QRect& box);
    // Glyphs laid out from `origin` (the left end of their baseline), drawn
    // into the cells of `box` alone, on white; `extended` is the shown text
    // they add to, which stays shown.
    void draw_glyphs(const QRect& box, QPointF origin, const QString& glyphs, QColor color,
                     const QFont& font, const ShownText& extended);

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
    // Something is drawn into `box`: the texts shown under it are no longer.
    void cover(const QRect& box, const ShownText* except = nullptr);

    Notify notify_;
    QImage picture_;
    DirtyBoxes dirty_;              // drawn since the last flush
    std::vector<ShownText> shown_;  // at most one a row
    QMenuBar* menu_bar_ = nullptr;
    std::map<int32_t, QPushButton*> buttons_;
    std::map<int32_t, QtField*> fields_;
};

}  // namespace h112
