// A single-line edit field of a machine window: bordered, without
// horizontal scrolling (typing stops when the text would not fit), and
// reporting each change of its text and each gain or loss of the focus.
#pragma once

#include <QLineEdit>
#include <functional>

namespace h112 {

class QtField final : public QLineEdit {
  public:
    QtField(QWidget* parent, std::function<void()> notify);

    // Whether `text` would stand in the field without scrolling.
    bool fits(const QString& text) const;

    // The field stops reporting (its window is being closed).
    void silence() { notify_ = nullptr; }

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void report() const {
        if (notify_) notify_();
    }

    std::function<void()> notify_;
};

}  // namespace h112
