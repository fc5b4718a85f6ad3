#pragma once

#include "store/datamodule.h"

#include <QList>
#include <QString>

#include <optional>

class QComboBox;
class QWidget;

// Choice boxes keyed by a table's id, as the edit dialogs use them.
namespace FormFields {

QComboBox *makeChoiceBox(QWidget *parent);
// The key of the chosen entry; empty for the blank "not chosen" entry.
std::optional<qint64> chosenKey(const QComboBox *box);
// Chooses the entry with `key`, or the first (blank) entry when it is not offered.
void selectKey(QComboBox *box, std::optional<qint64> key);
// The choices led by an empty entry ("not chosen"), keeping the chosen key when it is still offered.
void fillChoices(QComboBox *box, const QList<LookupEntry> &entries);

} // namespace FormFields
