#pragma once

#include "store/datamodule.h"
#include "store/money.h"

#include <QList>
#include <QString>

#include <optional>

class EditDialog;
class QComboBox;
class QLineEdit;
class QWidget;

// Small pieces the edit dialogs share: choice boxes keyed by a table's id, and amount fields.
namespace FormFields {

QComboBox *makeChoiceBox(QWidget *parent);
// The key of the chosen entry; empty for the blank "not chosen" entry.
std::optional<qint64> chosenKey(const QComboBox *box);
// Chooses the entry with `key`, or the first (blank) entry when it is not offered.
void selectKey(QComboBox *box, std::optional<qint64> key);
// The choices led by an empty entry ("not chosen"), keeping the chosen key when it is still offered.
void fillChoices(QComboBox *box, const QList<LookupEntry> &entries);

// A right-aligned field taking digits with up to four decimals, added to the dialog.
QLineEdit *makeAmountField(EditDialog *dialog, const QString &caption, bool required = false,
                           QWidget *trailing = nullptr);
// Cents always; a third or fourth decimal only when the amount has one. Empty for no amount.
QString amountText(const std::optional<Money> &amount);

} // namespace FormFields
