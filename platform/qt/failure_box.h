// The box that tells the operator of a failure and asks what to do: Retry,
// or the other answer it names. Retry is the default button, unless trying
// again itself loses something (saving over a file): then no button is,
// and Enter answers as Escape does. The other answer is taken only when its
// own button is pressed; Escape, the box's close box, or a box that ends in
// any other way answer Dismissed, so that nothing is given up by accident
// (a key held down as the box appears).
#pragma once

#include <QDialog>
#include <QString>

#include "platform/platform.h"

class QPushButton;

namespace h112 {

// What Enter answers: Retry (its button is the default) or Dismissed (no
// button is the default, and the first key press reaches no button).
enum class EnterAnswers : uint8_t { Retry, Dismissed };

class FailureBox final : public QDialog {
    Q_OBJECT

  public:
    FailureBox(const QString& message, const QString& give_up,
               const QString& retry = QStringLiteral("Retry"),
               EnterAnswers enter = EnterAnswers::Retry, QWidget* parent = nullptr);

    // Shows the box until the operator answers; modal to the whole program.
    FailureChoice ask();

    QPushButton* retry_button() const { return retry_; }
    QPushButton* give_up_button() const { return give_up_; }
    QString message() const { return message_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    EnterAnswers enter_;
    QPushButton* retry_;
    QPushButton* give_up_;
    QString message_;
    FailureChoice choice_ = FailureChoice::Dismissed;
};

}  // namespace h112
