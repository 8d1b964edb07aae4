#include "platform/qt/failure_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace h112 {

FailureBox::FailureBox(const QString& message, const QString& give_up, const QString& retry,
                       EnterAnswers enter, QWidget* parent)
    : QDialog(parent), enter_(enter), message_(message) {
    setWindowTitle(QStringLiteral("H-112"));
    setModal(true);

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    retry_ = buttons->addButton(retry, QDialogButtonBox::AcceptRole);
    give_up_ = buttons->addButton(give_up, QDialogButtonBox::DestructiveRole);
    // A dialog makes its first auto-default button the default when it has
    // none: here only Retry may be it.
    retry_->setAutoDefault(false);
    give_up_->setAutoDefault(false);
    retry_->setDefault(enter == EnterAnswers::Retry);
    connect(retry_, &QPushButton::clicked, this, [this] {
        choice_ = FailureChoice::Retry;
        accept();
    });
    connect(give_up_, &QPushButton::clicked, this, [this] {
        choice_ = FailureChoice::GiveUp;
        accept();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    if (enter == EnterAnswers::Retry) {
        retry_->setFocus();
    } else {
        // The box itself takes the keys, so that no key presses a button
        // until Tab or the mouse has chosen one.
        setFocusPolicy(Qt::StrongFocus);
        setFocus();
    }
}

void FailureBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && enter_ == EnterAnswers::Dismissed &&
        (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Escape and the close box reach QDialog::reject, which ends the box with
// the choice still Dismissed.
FailureChoice FailureBox::ask() {
    choice_ = FailureChoice::Dismissed;
    exec();
    return choice_;
}

}  // namespace h112
