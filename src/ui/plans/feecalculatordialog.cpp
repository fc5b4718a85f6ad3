/*
 * Works out an installment fee from an amount, a number of installments and a monthly rate typed
 * by hand. Only edits of the rate field trigger the sum. onRateEdited parses the rate, reads the
 * amount and the count, and writes InstallmentFee::compute's result into the fee field, or empties
 * that field when compute gives nothing. The note beside the percent sign shows when the rate is
 * not a number, and save stores nothing.
 */
#include "feecalculatordialog.h"

#include "plans/installmentplans.h"
#include "widgets/formfields.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
const QString RateNote = QStringLiteral("不是有效的数字");
} // namespace

FeeCalculatorDialog::FeeCalculatorDialog(AppContext &app, const QString &amount, const QString &times,
                                         const QString &fee, QWidget *parent)
    : EditDialog(app, u"分期费用计算"_s, parent)
{
    m_amount = addAmountField(u"分期金额"_s);
    m_amount->setText(amount);
    m_times = addTextField(u"分期期数"_s, 3);
    // Limits the number of installments to 0 to 999, which fits the three-character field.
    m_times->setValidator(new QIntValidator(0, 999, m_times));
    m_times->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_times->setText(times);

    // The rate starts at 0 and is not taken from the caller.
    m_rate = new QLineEdit(u"0"_s, this);
    m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Beside the "%", a note that shows only while the typed rate is no number.
    auto *trailing = new QWidget(this);
    auto *line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(u"%"_s, trailing));
    m_rateNote = new QLabel(trailing);
    m_rateNote->setStyleSheet(u"color: #c00000;"_s);
    line->addWidget(m_rateNote);
    addField(u"月利率"_s, m_rate, false, trailing);
    // Hides the empty note at start.
    showRateNote(QString());

    m_fee = addAmountField(u"分期费用"_s);
    m_fee->setText(fee);

    // Only OK: the fields edit the plan, there is nothing to cancel.
    cancelButton()->hide();
    // textEdited fires only for typing, not for setText, so setting the fields in code above does
    // not recompute the fee.
    connect(m_rate, &QLineEdit::textEdited, this, &FeeCalculatorDialog::onRateEdited);
}

void FeeCalculatorDialog::onRateEdited(const QString &text)
{
    const std::optional<double> rate = InstallmentFee::parseRate(text);
    if (!rate) {
        // An emptied rate keeps the fee without a note.
        showRateNote(text.trimmed().isEmpty() ? QString() : RateNote);
        return;
    }
    showRateNote(QString());
    bool timesOk = false;
    // An empty or non-numeric count is passed as nullopt rather than 0.
    const int times = m_times->text().toInt(&timesOk);
    const std::optional<Money> fee = InstallmentFee::compute(
            amountOf(m_amount), timesOk ? std::optional<int>(times) : std::nullopt, *rate);
    // When compute returns no fee, the fee field is cleared.
    m_fee->setText(fee ? fee->toString(2) : QString());
}

void FeeCalculatorDialog::showRateNote(const QString &text)
{
    m_rateNote->setText(text);
    // The label is visible only while it has text.
    m_rateNote->setVisible(!text.isEmpty());
}
