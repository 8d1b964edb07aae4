#include "platform/qt/failure_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace h112 {

FailureBox::FailureBox(const QString& message, const QString& give_up, const QString& retry,
                       QWidget* parent)
    : QDialog(parent), message_(message) {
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
    retry_->setDefault(true);
    give_up_->setAutoDefault(false);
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
    retry_->setFocus();
}

// Escape and the close box reach QDialog::reject, which ends the box with
// the choice still Dismissed.
FailureChoice FailureBox::ask() {
    choice_ = FailureChoice::Dismissed;
    exec();
    return choice_;
}

}  // namespace h112
