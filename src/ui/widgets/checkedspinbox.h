#pragma once

#include <QSpinBox>

// A spin box that tells the user when a typed number is out of its range, instead of silently
// keeping the old value: QSpinBox drops the keystroke that would make "50" of a 1–20 box.
class CheckedSpinBox final : public QSpinBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckedSpinBox)

public:
    // `caption` names the value in the message, e.g. "提前提醒天数".
    explicit CheckedSpinBox(const QString &caption, QWidget *parent = nullptr);

    // The message for a number out of range.
    QString outOfRangeMessage() const;

protected:
    QValidator::State validate(QString &input, int &position) const override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Says so when the text holds a number the box cannot take; true when it did.
    bool reportRefusedText();

    QString m_caption;
};
