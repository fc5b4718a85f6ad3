/*
 * Builds choice boxes whose entries carry a table key as item data, led by a blank entry with no
 * data; reading the chosen key and choosing by key both work through that item data.
 */
#include "formfields.h"

#include <QComboBox>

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
    // A missing key, or one no longer offered (findData gives -1), falls back to index 0, the
    // blank entry.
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

} // namespace FormFields
