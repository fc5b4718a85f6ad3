#include "formfields.h"

#include "editdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

namespace FormFields {

QComboBox *makeChoiceBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setMinimumContentsLength(12);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

std::optional<qint64> chosenKey(const QComboBox *box)
{
    const QVariant key = box->currentData();
    if (!key.isValid())
        return std::nullopt;
    return key.toLongLong();
}

void selectKey(QComboBox *box, std::optional<qint64> key)
{
    const int index = key ? box->findData(*key) : -1;
    box->setCurrentIndex(index >= 0 ? index : 0);
}

void fillChoices(QComboBox *box, const QList<LookupEntry> &entries)
{
    const std::optional<qint64> chosen = box->count() > 0 ? chosenKey(box) : std::nullopt;
    box->clear();
    box->addItem(QString());
    for (const LookupEntry &entry : entries)
        box->addItem(entry.text, entry.key.toLongLong());
    selectKey(box, chosen);
}

QLineEdit *makeAmountField(EditDialog *dialog, const QString &caption, bool required, QWidget *trailing)
{
    auto *field = new QLineEdit(dialog);
    static const QRegularExpression amount(u"\\d{0,12}(\\.\\d{0,4})?"_s);
    field->setValidator(new QRegularExpressionValidator(amount, field));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dialog->addField(caption, field, required, trailing);
    return field;
}

QString amountText(const std::optional<Money> &amount)
{
    if (!amount)
        return {};
    QString text = amount->toString(4);
    while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') > 3)
        text.chop(1);
    return text;
}

} // namespace FormFields
