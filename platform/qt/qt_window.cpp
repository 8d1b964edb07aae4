/*
 * Keeps everything a window shows in an off-screen picture and turns Qt input into the machine's
 * events. Drawing changes only the picture and adds the touched area to dirty_; flush_drawing
 * hands that area to Qt, which later calls paintEvent to copy it to the screen. Beside the pixels,
 * shown_ records which texts still stand whole, so that a text can be extended or copied instead
 * of drawn anew. Each drawing therefore calls cover before it changes pixels, and a text must be
 * remembered after it is drawn, or its own drawing would strike the record out. Menus, controls,
 * keys and close requests all end in report.
 */
#include "platform/qt/qt_window.h"

#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegion>

#include "platform/qt/qt_button.h"
#include "platform/qt/qt_field.h"
#include "platform/qt/qt_keys.h"

namespace h112 {

namespace {

// CustomizeWindowHint turns off Qt's default decorations, so the window gets just the hints listed
// here; there is no minimize button.
constexpr Qt::WindowFlags kFrameFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                                        Qt::WindowCloseButtonHint;

// Qt delivers Shift+Tab as Key_Backtab, so both codes have to be tested.
bool is_tab(const QKeyEvent& k) {
    return k.key() == Qt::Key_Tab || k.key() == Qt::Key_Backtab;
}

// The keypad flag is masked out because it tells where the key sits, not that a modifier is held;
// Shift+Space or Ctrl+Space does not count.
bool is_bare_space(const QKeyEvent& k) {
    return k.key() == Qt::Key_Space && (k.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

QRect control_rect(const ControlPlacement& control) {
    return {control.x, control.y, control.width, control.height};
}

}  // namespace

QtWindow::QtWindow(const std::string& caption, QSize picture_size, Notify notify)
    : QWidget(nullptr, kFrameFlags),
      notify_(std::move(notify)),
      picture_(picture_size, QImage::Format_RGB32) {
    // A new QImage has uninitialised pixels. Its RGB32 format is what lets the copying functions
    // below treat a row as an array of QRgb.
    picture_.fill(Qt::white);
    setWindowTitle(QString::fromStdString(caption));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    // The window itself, not its first control, has the focus when it is
    // first activated.
    setFocus(Qt::OtherFocusReason);
}

// The child controls are deleted by QWidget's destructor, when this class's members are already
// gone, so a field's callback must be cut off before that.
QtWindow::~QtWindow() {
    silence();
}

void QtWindow::silence() {
    notify_ = nullptr;
    // Each field holds a callback of its own, so clearing notify_ alone would not stop the fields
    // from calling in.
    for (auto& [id, f] : fields_) f->silence();
}

// --- Menus and controls -------------------------------------------------------------

void QtWindow::set_menu_bar(const std::vector<Menu>& menus) {
    if (menu_bar_ == nullptr) {
        menu_bar_ = new QMenuBar(this);
        // Keeps the bar inside the window even on desktops that would move it to a shared bar at
        // the top of the screen.
        menu_bar_->setNativeMenuBar(false);
        menu_bar_->installEventFilter(this);
    }
    menu_bar_->clear();
    for (const Menu& menu : menus) {
        QMenu* drop_down = menu_bar_->addMenu(QString::fromStdString(menu.title));
        for (const MenuItem& item : menu.items) {
            QAction* action = drop_down->addAction(QString::fromStdString(item.text));
            // The action outlives the caller's item, so the lambda captures a copy of the id.
            const int32_t id = item.id;
            connect(action, &QAction::triggered, this, [this, id] {
                report({EventKind::MenuPick, id});
            });
        }
    }
    // No layout manages the bar; resizeEvent repeats this to keep it as wide as the window.
    menu_bar_->setGeometry(0, 0, width(), menu_bar_->sizeHint().height());
    menu_bar_->show();
}

void QtWindow::add_button(const ControlPlacement& control) {
    auto* b = new QtButton(QString::fromStdString(control.label), this);
    b->setAutoDefault(false);
    b->setGeometry(control_rect(control));
    b->installEventFilter(this);
    const int32_t id = control.id;
    connect(b, &QPushButton::clicked, this, [this, id] { report({EventKind::Control, id}); });
    b->show();
    buttons_[id] = b;
}

void QtWindow::add_field(const ControlPlacement& control) {
    const int32_t id = control.id;
    auto* f = new QtField(this, [this, id] { report({EventKind::Control, id}); });
    f->setGeometry(control_rect(control));
    f->installEventFilter(this);
    f->show();
    fields_[id] = f;
}

QPushButton* QtWindow::button(int32_t id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

QtField* QtWindow::field(int32_t id) const {
    auto it = fields_.find(id);
    return it == fields_.end() ? nullptr : it->second;
}

// Focus goes to the window itself, so that keys reach keyPressEvent and not the control that had
// the focus before.
void QtWindow::take_focus() {
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// --- Drawing ------------------------------------------------------------------------

QRect QtWindow::draw_text(QPoint at, const QString& text, QColor color, const QFont& font,
                          const QFontMetrics& metrics) {
    // The box is the text's advance by the font's height: an advance of 35 and a height of 16 at
    // (10, 20) give 35 by 16 pixels from there. An empty text has no width and yields an empty
    // box, which remember_shown ignores.
    const QRect box(at, QSize(metrics.horizontalAdvance(text), metrics.height()));
    if (box.isEmpty()) return {};
    cover(box);
    {
        QPainter p(&picture_);
        // The text stays inside its cells, so that blanks drawn over the
        // same cells erase all of it.
        p.setClipRect(box);
        p.fillRect(box, Qt::white);
        p.setFont(font);
        p.setPen(color);
        // The caller's y is the top of the cell, while drawText wants the baseline, hence the
        // ascent.
        p.drawText(at.x(), at.y() + metrics.ascent(), text);
    }
    dirty_.add(box & picture_.rect());
    return box;
}

// Draws the end of a text already shown. The record `extended` stays valid although the box may
// touch it, but it is not updated here. `origin` is a baseline point and may lie left of the box;
// the clip keeps the pixels there as they are.
void QtWindow::draw_glyphs(const QRect& box, QPointF origin, const QString& glyphs, QColor color,
                           const QFont& font, const ShownText& extended) {
    if (box.isEmpty()) return;
    cover(box, &extended);
    {
        QPainter p(&picture_);
        p.setClipRect(box);
        p.fillRect(box, Qt::white);
        p.setFont(font);
        p.setPen(color);
        p.drawText(origin, glyphs);
    }
    dirty_.add(box & picture_.rect());
}

// --- Texts shown --------------------------------------------------------------------

QtWindow::ShownText* QtWindow::shown_at(QPoint at) {
    for (ShownText& s : shown_)
        if (s.valid && s.at == at) return &s;
    return nullptr;
}

// Finds a text that copy_shown may copy to `at`. Both places must lie wholly in the picture, since
// the copy does no clipping, and must not overlap, since it uses memcpy. A box 16 high at y 32 can
// go to y 48 in the same column, but not to y 40.
const QtWindow::ShownText* QtWindow::shown_elsewhere(QPoint at, std::string_view text,
                                                     Rgb color) const {
    for (const ShownText& s : shown_) {
        if (!s.valid || s.color != color || s.text != text) continue;
        const QRect moved(at, s.box.size());
        if (!s.box.intersects(moved) && picture_.rect().contains(s.box) &&
            picture_.rect().contains(moved))
            return &s;
    }
    return nullptr;
}

QRect QtWindow::copy_shown(const ShownText& shown, QPoint at) {
    const QRect from = shown.box;
    const QRect to(at, from.size());
    cover(to, &shown);
    const auto bytes = static_cast<size_t>(from.width()) * sizeof(QRgb);
    for (int row = 0; row < from.height(); ++row) {
        const auto* source = reinterpret_cast<const QRgb*>(picture_.constScanLine(from.y() + row));
        auto* target = reinterpret_cast<QRgb*>(picture_.scanLine(to.y() + row));
        std::memcpy(target + to.x(), source + from.x(), bytes);
    }
    dirty_.add(to);
    return to;
}

// Keeps one record for a y: a text at (200, 32) replaces the record of one at (0, 32), even if
// both are still visible. Failing a record with that y, an invalid one is reused before the list
// grows.
void QtWindow::remember_shown(QPoint at, std::string_view text, Rgb color, const QRect& box) {
    if (box.isEmpty()) return;
    ShownText* row = nullptr;
    for (ShownText& s : shown_) {
        if (s.at.y() == at.y()) row = &s;
    }
    if (row == nullptr) {
        for (ShownText& s : shown_)
            if (!s.valid) row = &s;
    }
    if (row == nullptr) row = &shown_.emplace_back();
    row->valid = true;
    row->at = at;
    row->color = color;
    row->text.assign(text);  // the string keeps its room from one text to the next
    row->box = box;
    row->advance = -1;
}

// Strikes out the records whose pixels are about to change; they stay in the list for reuse.
// `except` is compared by address, so it must point at the element of shown_ itself, not at a
// copy.
void QtWindow::cover(const QRect& box, const ShownText* except) {
    for (ShownText& s : shown_)
        if (s.valid && &s != except && s.box.intersects(box)) s.valid = false;
}

// The picture is 32 bits a pixel, so a prepared text or a white box is
// written a row at a time, without a painter.
QRect QtWindow::blit(QPoint at, const QImage& prepared) {
    const QRect inside = QRect(at, prepared.size()) & picture_.rect();
    if (inside.isEmpty()) return {};
    cover(QRect(at, prepared.size()));
    // Where the clipped part begins within the prepared picture: one 20 wide placed at x = -5 has
    // inside.x() = 0 and from_x = 5, and 15 pixels of each row are copied.
    const int from_x = inside.x() - at.x(), from_y = inside.y() - at.y();
    const auto bytes = static_cast<size_t>(inside.width()) * sizeof(QRgb);
    for (int row = 0; row < inside.height(); ++row) {
        const auto* from =
            reinterpret_cast<const QRgb*>(prepared.constScanLine(from_y + row)) + from_x;
        auto* to = reinterpret_cast<QRgb*>(picture_.scanLine(inside.y() + row)) + inside.x();
        std::memcpy(to, from, bytes);
    }
    dirty_.add(inside);
    // The full box is returned, not the clipped one, so a remembered text keeps its true size and
    // shown_elsewhere can tell that part of it is cut off.
    return QRect(at, prepared.size());
}

void QtWindow::whiten(const QRect& box) {
    const QRect inside = box & picture_.rect();
    if (inside.isEmpty()) return;
    cover(box);
    const auto bytes = static_cast<size_t>(inside.width()) * sizeof(QRgb);
    // With every byte 0xFF each pixel becomes 0xFFFFFFFF, opaque white, so memset can fill whole
    // rows.
    for (int row = inside.top(); row <= inside.bottom(); ++row)
        std::memset(reinterpret_cast<QRgb*>(picture_.scanLine(row)) + inside.x(), 0xFF, bytes);
    dirty_.add(inside);
}

// Returns whether anything had been drawn, even if all of it lay under controls and no repaint was
// asked for. update only schedules the painting; paintEvent runs later from Qt's event processing.
bool QtWindow::flush_drawing() {
    if (dirty_.empty()) return false;
    // The picture under a button, a field or the menu bar never shows:
    // repainting it would only make Qt repaint the controls on top.
    QRegion region = dirty_.region();
    for (const QObject* child : children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child); w != nullptr && w->isVisible())
            region -= w->geometry();
    }
    if (!region.isEmpty()) update(region);
    dirty_.clear();
    return true;
}

void QtWindow::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Source and target are the same rectangle, so a picture pixel appears at its own coordinates,
    // and uncovered parts are restored without the machine drawing again.
    for (const QRect& r : e->region()) p.drawImage(r, picture_, r);
}

void QtWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (menu_bar_ != nullptr) menu_bar_->setGeometry(0, 0, width(), menu_bar_->sizeHint().height());
}

// --- Events -------------------------------------------------------------------------

bool QtWindow::event(QEvent* e) {
    // Tab is a key like any other to the window; it does not move the focus.
    if (e->type() == QEvent::KeyPress && is_tab(*static_cast<QKeyEvent*>(e))) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}

// Sees the events of the menu bar, buttons and fields before they do; returning true keeps an
// event from them. A click is only noted and still reaches its control.
bool QtWindow::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            raise();  // a click anywhere in the window brings it to the front
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& k = *static_cast<QKeyEvent*>(e);
            // Space alone works a button; other keys, Enter and the arrows among them, are
            // swallowed on press and release. Fields and the menu bar lose just Tab, which would
            // move the focus.
            if (qobject_cast<QPushButton*>(watched) != nullptr) return !is_bare_space(k);
            return is_tab(k);
        }
        default: break;
    }
    return QWidget::eventFilter(watched, e);
}

void QtWindow::closeEvent(QCloseEvent* e) {
    // The window stays; its handler decides what a close request means.
    // The handler runs once Qt has finished with the request: while Qt is
    // closing a window it takes a second request for it as granted.
    e->ignore();
    // With `this` as the context, Qt drops the queued call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            report({EventKind::Close, 0});
        },
        Qt::QueuedConnection);
}

void QtWindow::keyPressEvent(QKeyEvent* e) {
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus != this && isAncestorOf(focus)) {
        e->ignore();  // a key that a control of this window did not take
        return;
    }
    e->accept();
    // One key press can give two events, KeyDown first and then Paste or Char. A virtual key of 0
    // or a negative character means there is none to report.
    if (const int32_t key = virtual_key(*e); key != 0) report({EventKind::KeyDown, key});
    // The paste keys (Ctrl+V, Shift+Insert) ask for the clipboard instead
    // of typing a character.
    if (e->matches(QKeySequence::Paste)) {
        report({EventKind::Paste, 0});
    } else if (const int32_t c = typed_char(*e); c >= 0) {
        report({EventKind::Char, c});
    }
}

// A click on the bare window takes the focus away from a field or button.
void QtWindow::mousePressEvent(QMouseEvent* e) {
    e->accept();
    take_focus();
}

}  // namespace h112
