#include "platform/qt/qt_field.h"

#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace h112 {

namespace {

// Refuses every edit whose text would not fit, so the text never scrolls.
class FitValidator final : public QValidator {
  public:
    explicit FitValidator(QtField* field) : QValidator(field), field_(field) {}

    State validate(QString& input, int& /*pos*/) const override {
        return field_->fits(input) ? Acceptable : Invalid;
    }

  private:
    const QtField* field_;
};

// The line edit keeps this margin left and right of its text, and one
// pixel more for the cursor behind the last character.
constexpr int kTextMargin = 2;
constexpr int kCursorWidth = 1;

}  // namespace

QtField::QtField(QWidget* parent, std::function<void()> notify)
    : QLineEdit(parent), notify_(std::move(notify)) {
    setFrame(true);
    setValidator(new FitValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this] { report(); });
}

bool QtField::fits(const QString& text) const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inside = style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                             .marginsRemoved(textMargins());
    const int room = inside.width() - 2 * kTextMargin - kCursorWidth;
    return fontMetrics().horizontalAdvance(text) <= room;
}

void QtField::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    report();
}

void QtField::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    report();
}

}  // namespace h112
