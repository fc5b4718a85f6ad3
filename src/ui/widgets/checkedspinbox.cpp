#include "checkedspinbox.h"

#include "messageservice.h"
#include "windowhelpers.h"

#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

CheckedSpinBox::CheckedSpinBox(const QString &caption, QWidget *parent)
    : QSpinBox(parent)
    , m_caption(caption)
{
}

QString CheckedSpinBox::outOfRangeMessage() const
{
    return u"%1只能是%2到%3之间的数，已保留原来的%4。"_s.arg(m_caption).arg(minimum()).arg(maximum()).arg(value());
}

QValidator::State CheckedSpinBox::validate(QString &input, int &position) const
{
    const QValidator::State state = QSpinBox::validate(input, position);
    if (state != QValidator::Invalid)
        return state;
    // Any whole number may be typed; leaving the box then says whether it fits.
    bool isNumber = false;
    QString digits = input;
    if (digits.startsWith(prefix()))
        digits.remove(0, prefix().size());
    if (digits.endsWith(suffix()))
        digits.chop(suffix().size());
    digits.trimmed().toInt(&isNumber);
    return isNumber ? QValidator::Intermediate : QValidator::Invalid;
}

bool CheckedSpinBox::reportRefusedText()
{
    if (hasAcceptableInput() || cleanText().isEmpty())
        return false;
    MessageService::information(this, outOfRangeMessage());
    return true;
}

void CheckedSpinBox::focusOutEvent(QFocusEvent *event)
{
    reportRefusedText(); // leaving the box then brings the old value back
    QSpinBox::focusOutEvent(event);
}

void CheckedSpinBox::keyPressEvent(QKeyEvent *event)
{
    // Enter on a refused number stays in the box, so the dialog's default button does not take it.
    if (IsPlainEnter(event) && reportRefusedText()) {
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}
