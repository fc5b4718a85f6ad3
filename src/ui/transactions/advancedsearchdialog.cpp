/*
 * Builds the register's search form from the previous search and reads it back into an
 * AdvancedSearch. The category, card and terminal pick lists each start with a blank entry that
 * has no data, so chosenKey turns it into "no filter". validate checks only the two date texts,
 * and the dialog stores nothing itself.
 */
#include "advancedsearchdialog.h"

#include "shell/appcontext.h"
#include "widgets/datebox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

namespace {

// A pick list led by the blank entry that means "any".
QComboBox *makeChoices(QWidget *parent, const QList<LookupEntry> &entries, std::optional<qint64> chosen)
{
    auto *box = new QComboBox(parent);
    box->setMinimumContentsLength(14);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // This entry has no item data, so currentData() is invalid for it and chosenKey reports no
    // key.
    box->addItem(u"   "_s);
    for (const LookupEntry &entry : entries)
        box->addItem(entry.text, entry.key.toLongLong());
    if (chosen)
        box->setCurrentIndex(qMax(0, box->findData(*chosen)));
    return box;
}

std::optional<qint64> chosenKey(const QComboBox *box)
{
    const QVariant key = box->currentData();
    // Only the leading blank entry carries no data, so an invalid variant means nothing was
    // picked.
    return key.isValid() ? std::optional(key.toLongLong()) : std::nullopt;
}

QLineEdit *makeAmount(QWidget *parent, const std::optional<Money> &amount)
{
    auto *field = new QLineEdit(parent);
    // The nine-character cap includes the point and decimals. "1234567.8" fits, but the pattern's
    // full nine digits plus ".99" could never be typed.
    field->setMaxLength(9);
    static const QRegularExpression pattern(u"\\d{0,9}(\\.\\d{0,2})?"_s);
    field->setValidator(new QRegularExpressionValidator(pattern, field));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With no stored amount the field starts at "0", not empty.
    field->setText(amount ? amount->toString(2) : u"0"_s);
    return field;
}

} // namespace

AdvancedSearchDialog::AdvancedSearchDialog(AppContext &app, const AdvancedSearch &last, QWidget *parent)
    : EditDialog(app, u"收支查询"_s, parent)
{
    setFieldColumns(2);
    Database &db = app.db();
    // Used here only to list the known swipers and the cards.
    Transactions transactions(db, app.ledger);

    m_from = addDateField(u"入帐时间从"_s);
    m_from->setDate(last.from);
    m_to = addDateField(u"到"_s);
    m_to->setDate(last.to);

    m_category = makeChoices(this,
        lookupEntries(db, u"BalanceType"_s, false, {}, u"BalanceTypeName"_s, u"BalanceTypeID"_s), last.balanceTypeId);
    addField(u"收支分类"_s, m_category);
    m_swiper = new QComboBox(this);
    // Editable so a swiper not yet in the list can still be typed. setCurrentText then restores
    // the last name even if it is not listed.
    m_swiper->setEditable(true);
    m_swiper->addItem(u"   "_s);
    m_swiper->addItems(transactions.swipers());
    m_swiper->setCurrentText(last.owner);
    addField(u"刷卡人"_s, m_swiper);

    QList<LookupEntry> cards;
    // Cards are turned into lookup entries with the id as text so that makeChoices can parse them
    // back like the other tables.
    for (const CardChoice &card : transactions.cards())
        cards.append({ QString::number(card.cardId), card.cardName });
    m_card = makeChoices(this, cards, last.cardId);
    addField(u"帐户"_s, m_card);
    // Terminals are listed in pinyin order of their names.
    m_pos = makeChoices(this, lookupEntries(db, u"PosInfo"_s, false, {}, u"PosName"_s, u"PosID"_s, LookupOrder::TextInPinyin), last.posId);
    addField(u"POS机"_s, m_pos);

    m_above = makeAmount(this, last.moneyAbove);
    addField(u"金额大于"_s, m_above);
    m_below = makeAmount(this, last.moneyBelow);
    addField(u"小于"_s, m_below);

    m_remark = addTextField(u"说明"_s, 255, false, 2);
    m_remark->setText(last.remark);
}

AdvancedSearch AdvancedSearchDialog::search() const
{
    AdvancedSearch search;
    search.from = m_from->date();
    search.to = m_to->date();
    search.balanceTypeId = chosenKey(m_category);
    search.cardId = chosenKey(m_card);
    search.posId = chosenKey(m_pos);
    // Trimming turns the blank "   " entry into an empty owner.
    search.owner = m_swiper->currentText().trimmed();
    search.remark = m_remark->text();
    search.moneyAbove = Money::fromString(m_above->text());
    search.moneyBelow = Money::fromString(m_below->text());
    return search;
}

bool AdvancedSearchDialog::validate()
{
    // Both ends are checked under the same caption, and the `&&` stops at the first bad date.
    return checkDateText(m_from, u"入帐时间"_s) && checkDateText(m_to, u"入帐时间"_s);
}
