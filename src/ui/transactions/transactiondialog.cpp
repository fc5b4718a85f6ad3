/*
 * Edit form for one transaction, with m_record as the working copy. Every picker or amount change
 * first pulls the form into m_record through currentRecord, lets Transactions fill the card
 * details or recompute the fee and points, then redraws the derived read-only fields with showCard
 * or showFigures. validate runs the form checks and then Transactions::check, mapping a failure to
 * its field; save writes through Transactions::save. saveAndAdd saves and starts a fresh record of
 * the same type. The card and terminal pickers are built on first use and reloaded on every later
 * use.
 */
#include "transactiondialog.h"

#include "ledger/ledger.h"
#include "shell/appcontext.h"
#include "store/dates.h"
#include "store/inputchecks.h"
#include "swiperpicker.h"
#include "transactions/transactionrules.h"
#include "widgets/datagrid.h"
#include "widgets/datebox.h"
#include "widgets/dropdownpicker.h"
#include "widgets/messageservice.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QLineEdit *makeReadOnly(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    // Click focus only, so Tab passes over these derived fields.
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

QLineEdit *makeAmountBox(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    // Up to twelve digits and two decimals with no sign, so a refund is entered as a positive
    // amount plus the kind "退款".
    static const QRegularExpression amount(u"\\d{0,12}(\\.\\d{0,2})?"_s);
    field->setValidator(new QRegularExpressionValidator(amount, field));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return field;
}

QString moneyText(const std::optional<Money> &amount)
{
    // No amount shows as an empty field.
    return amount ? amount->toString(2) : QString();
}

std::optional<Money> moneyOf(const QLineEdit *field)
{
    return Money::fromString(field->text());
}

std::optional<qint64> chosenKey(const QComboBox *box)
{
    const QVariant key = box->currentData();
    return key.isValid() ? std::optional(key.toLongLong()) : std::nullopt;
}

void selectKey(QComboBox *box, std::optional<qint64> key)
{
    // A missing or unknown key selects index 0. In the category box that is the blank entry; in
    // the currency box it is the first currency listed.
    const int index = key ? box->findData(*key) : -1;
    box->setCurrentIndex(qMax(index, 0));
}

} // namespace

TransactionDialog::TransactionDialog(AppContext &app, const TransactionRecord &record, QWidget *parent)
    : EditDialog(app, u"消费登记"_s, parent)
    , m_transactions(app.db(), app.ledger)
    , m_record(record)
{
    setFieldColumns(2);

    auto *when = new QWidget(this);
    auto *whenLine = new QHBoxLayout(when);
    whenLine->setContentsMargins(0, 0, 0, 0);
    whenLine->setSpacing(2);
    m_date = new DateBox(when);
    m_time = new QTimeEdit(when);
    m_time->setDisplayFormat(u"HH:mm:ss"_s);
    whenLine->addWidget(m_date, 1);
    whenLine->addWidget(m_time);
    addField(u"交易日期"_s, when, true);
    setTabOrder(m_date, m_time);
    m_recordDate = addDateField(u"记帐日期"_s);

    m_card = makeReadOnly(this);
    m_card->setPlaceholderText(u"点击选择交易帐户"_s);
    // Lets a click on the read-only card field open the picker; see eventFilter.
    m_card->installEventFilter(this);
    auto *cardButton = makeMoreButton(u"选择交易帐户"_s, [this] { cardPicker()->popup(m_card); });
    addField(u"交易帐户"_s, m_card, true, cardButton, 2);
    m_cardOwner = makeReadOnly(this);
    addField(u"持卡人"_s, m_cardOwner);
    m_bank = makeReadOnly(this);
    addField(u"发卡行"_s, m_bank);
    m_cardNo = makeReadOnly(this);
    addField(u"卡号"_s, m_cardNo);
    m_rest = makeReadOnly(this);
    m_rest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addField(u"可消费金额"_s, m_rest);

    m_money = makeAmountBox(this);
    m_pointsMenu = new QMenu(this);
    // Menu entry i stands for multiple i, and showFigures relies on that order to tick the current
    // multiple.
    for (int multiple = 0; multiple <= TransactionRules::MaxPointsMultiple; ++multiple) {
        QAction *entry = m_pointsMenu->addAction(
            TransactionRules::pointsMultipleText(multiple), this, [this, multiple] { choosePointsMultiple(multiple); });
        entry->setCheckable(true);
    }
    auto *pointsButton = makeMoreButton(
        u"售价"_s, [this] { m_pointsMenu->exec(m_money->mapToGlobal(QPoint(m_money->width(), m_money->height()))); });
    addField(u"金额"_s, m_money, true, pointsButton);
    m_currency = new QComboBox(this);
    addField(u"币种"_s, m_currency);
    // Money back on a purchase is typed as a positive amount and stored below zero.
    m_kind = new QComboBox(this);
    m_kind->addItems({ u"消费"_s, u"退款"_s });
    addField(u"类型"_s, m_kind);

    m_category = new QComboBox(this);
    // Blank first entry with no data, so chosenKey reports no category.
    m_category->addItem(QString());
    for (const LookupEntry &entry : m_transactions.categories())
        m_category->addItem(entry.text, entry.key.toLongLong());
    addField(u"消费类别"_s, m_category);
    m_swiper = new QComboBox(this);
    m_swiper->setEditable(true);
    m_swiper->addItems(m_transactions.swipers());
    m_swiper->lineEdit()->setMaxLength(Transactions::OwnerLength);
    addField(u"刷卡人"_s, m_swiper, false, makeMoreButton(u"选择客户"_s, [this] { onSwiperClicked(); }));

    m_pos = makeReadOnly(this);
    m_pos->setPlaceholderText(u"无"_s);
    auto *posButtons = new QWidget(this);
    auto *posLine = new QHBoxLayout(posButtons);
    posLine->setContentsMargins(0, 0, 0, 0);
    posLine->setSpacing(2);
    posLine->addWidget(makeMoreButton(u"选择POS机"_s, [this] { posPicker()->popup(m_pos); }));
    // Id 0 is turned into "no terminal" by choosePos.
    auto *clearPos = makeMoreButton(u"不经POS机"_s, [this] { choosePos(0); });
    clearPos->setText(u"×"_s);
    posLine->addWidget(clearPos);
    addField(u"POS机"_s, m_pos, false, posButtons);
    m_fee = makeReadOnly(this);
    m_fee->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addField(u"手续费"_s, m_fee);

    m_shouldReceive = makeAmountBox(this);
    addField(u"应收"_s, m_shouldReceive);
    m_realReceive = makeAmountBox(this);
    addField(u"实收"_s, m_realReceive);
    m_points = makeReadOnly(this);
    m_points->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addField(u"赠送积分"_s, m_points);

    m_title = addTextField(u"交易描述"_s, InputChecks::TitleLength, false, 2);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength, false, 2);
    m_remark2 = addTextField(u"备注2"_s, InputChecks::RemarkLength, false, 2);

    for (QLineEdit *amount : { m_money, m_shouldReceive, m_realReceive })
        connect(amount, &QLineEdit::editingFinished, this, &TransactionDialog::onAmountEdited);
    connect(m_kind, &QComboBox::activated, this, &TransactionDialog::onAmountEdited);

    // "保存并添加(&A)" stands before OK; the status line left of the buttons says what it stored.
    m_saveAndAdd = new QPushButton(u"保存并添加(&A)"_s, this);
    m_saveAndAdd->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setStyleSheet(u"color: #006000"_s);
    // Finds the button row among the dialog layout's child layouts by looking for the OK button.
    // If no row holds it, neither widget is placed.
    for (QObject *child : layout()->children()) {
        auto *row = qobject_cast<QBoxLayout *>(child);
        if (row && row->indexOf(okButton()) >= 0) {
            row->insertWidget(row->indexOf(okButton()), m_saveAndAdd);
            // Index 0 with stretch 1 keeps the status text at the left and pushes the buttons
            // right.
            row->insertWidget(0, m_status, 1);
            break;
        }
    }
    setTabOrder(m_remark2, m_saveAndAdd);
    setTabOrder(m_saveAndAdd, okButton());
    connect(m_saveAndAdd, &QPushButton::clicked, this, &TransactionDialog::saveAndAdd);

    // An old row shows the fee at its terminal's present rate.
    if (!m_record.isNew())
        m_transactions.computeFee(m_record);
    // Fills every field from the working record, including the derived card and figure fields.
    showRecord(m_record);
    m_date->setFocus(Qt::OtherFocusReason);
}

bool TransactionDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The card field is chosen, not typed: a click drops the picker down.
    if (watched == m_card && event->type() == QEvent::MouseButtonRelease)
        cardPicker()->popup(m_card);
    // The event is still passed on, so the click also reaches the base class.
    return EditDialog::eventFilter(watched, event);
}

DropDownPicker *TransactionDialog::cardPicker()
{
    if (!m_cardPicker) {
        m_cardPicker = new DropDownPicker(app().db(),
            GridDefinition { .screenName = u"Fm_BalanceEditCard"_s,
                .query = Transactions::cardPickerQuery(),
                .columns = { GridColumn::recId(), { .field = u"CardTitle"_s, .caption = u"帐户名称"_s, .width = 230 },
                    { .field = u"CardNo"_s, .caption = u"卡号"_s, .width = 140 },
                    { .field = u"Owner"_s, .caption = u"用卡人"_s, .width = 60 },
                    { .field = u"BankName"_s, .caption = u"发卡银行"_s, .width = 100 },
                    { .field = u"Balance"_s, .caption = u"可用余额"_s, .kind = ColumnKind::Amount, .width = 80 } },
                .defaultSort = { u"CardTitle"_s, true, true } },
            { u"CardName"_s, u"CardNo"_s, u"Owner"_s }, this);
        m_cardPicker->resize(720, 300);
        connect(m_cardPicker, &DropDownPicker::chosen, this,
            [this](const QVariantMap &values) { chooseCard(values.value(u"CardID"_s).toLongLong()); });
    } else {
        // Later openings reload the grid so balances and cards reflect changes made since the last
        // use.
        m_cardPicker->grid()->reload();
    }
    return m_cardPicker;
}

DropDownPicker *TransactionDialog::posPicker()
{
    if (!m_posPicker) {
        m_posPicker = new DropDownPicker(app().db(),
            GridDefinition { .screenName = u"Fm_BalanceEditPos"_s,
                .query = Transactions::terminalPickerQuery(),
                .columns = { GridColumn::recId(), { .field = u"PosName"_s, .caption = u"POS机"_s, .width = 160 },
                    GridColumn::ratePercent(),
                    { .field = u"TopCost"_s, .caption = u"封顶费用"_s, .kind = ColumnKind::Amount, .width = 70 },
                    { .field = u"Remark"_s, .caption = u"备注"_s, .width = 150 } },
                .defaultSort = { u"PosName"_s, true, true } },
            { u"PosName"_s }, this);
        m_posPicker->setWindowTitle(u"选择POS机"_s);
        connect(m_posPicker, &DropDownPicker::chosen, this,
            [this](const QVariantMap &values) { choosePos(values.value(u"PosID"_s).toLongLong()); });
    } else {
        m_posPicker->grid()->reload();
    }
    return m_posPicker;
}

void TransactionDialog::showRecord(const TransactionRecord &record)
{
    m_date->setDate(record.balanceDate.date());
    // A record without a transaction time shows 00:00:00.
    m_time->setTime(record.balanceDate.isValid() ? record.balanceDate.time() : QTime(0, 0));
    m_recordDate->setDate(record.recordDate);
    selectKey(m_category, record.balanceTypeId);
    m_kind->setCurrentIndex(record.refund ? 1 : 0);
    // A refund is stored below zero but shown positive: a stored -50.00 appears as 50.00 with the
    // kind set to "退款".
    m_money->setText(moneyText(record.refund && record.money ? std::optional(-*record.money) : record.money));
    m_swiper->setCurrentText(record.owner);
    m_shouldReceive->setText(moneyText(record.shouldReceive));
    m_realReceive->setText(moneyText(record.realReceive));
    m_title->setText(record.title);
    m_remark->setText(record.remark);
    m_remark2->setText(record.remark2);
    showCard();
    showFigures();
}

void TransactionDialog::showCard()
{
    // Card ids of 0 or less mean no card, so nothing is looked up.
    const std::optional<CardChoice> card = m_record.cardId > 0 ? m_transactions.card(m_record.cardId) : std::nullopt;
    // A closed card is no choice: the field stays empty until a card in use is chosen.
    m_card->setText(card && !card->closed ? Transactions::cardTitle(*card) : QString());
    m_card->setCursorPosition(0);
    // Holder, bank and number come from the record as filled by applyCard, not from the card
    // lookup.
    m_cardOwner->setText(m_record.cardOwner);
    m_bank->setText(m_record.bankName);
    m_cardNo->setText(m_record.cardNo);
    // The card's available credit now; the row keeps the figure stored when it was entered.
    m_rest->setText(moneyText(card ? card->balance : m_record.rest));
    // The currency list depends on the card, so it is refilled with it.
    fillCurrencies();
}

void TransactionDialog::fillCurrencies()
{
    m_currency->clear();
    if (m_record.cardId > 0) {
        for (const LookupEntry &entry : m_transactions.currencies(m_record.cardId))
            m_currency->addItem(entry.text, entry.key.toLongLong());
    }
    // A stored currency the card no longer offers stays as it is until the user picks another.
    if (m_record.moneyType && m_currency->findData(*m_record.moneyType) < 0) {
        // The stored currency's name is looked up in the MoneyType table by id. If that id is
        // missing there too, nothing is added and selectKey falls back to the first currency.
        for (const LookupEntry &entry :
            lookupEntries(app().db(), u"MoneyType"_s, false, {}, u"MoneyTypeName"_s, u"MoneyTypeID"_s)) {
            if (entry.key.toLongLong() == *m_record.moneyType)
                m_currency->addItem(entry.text, *m_record.moneyType);
        }
    }
    selectKey(m_currency, m_record.moneyType);
}

void TransactionDialog::showFigures()
{
    const QList<QAction *> multiples = m_pointsMenu->actions();
    for (qsizetype multiple = 0; multiple < multiples.size(); ++multiple)
        multiples.at(multiple)->setChecked(multiple == m_record.integralTimes);
    if (m_record.posId && *m_record.posId > 0) {
        const std::optional<PosTerminal> pos = m_transactions.terminal(*m_record.posId);
        m_pos->setText(pos ? pos->posName : QString());
    } else {
        // No terminal, or an id of 0 or less, clears the field so its placeholder "无" shows.
        m_pos->clear();
    }
    m_fee->setText(moneyText(m_record.totalRate));
    // With points, the figure is followed by the multiple's text in brackets, such as "120 (…)".
    // Without points, only the multiple's text is shown.
    m_points->setText(m_record.integral ? QString::number(*m_record.integral) + u" ("_s
                + TransactionRules::pointsMultipleText(m_record.integralTimes) + u')'
                                        : TransactionRules::pointsMultipleText(m_record.integralTimes));
}

TransactionRecord TransactionDialog::currentRecord() const
{
    // Starts from the working record so values not on the form (ids, card details, terminal, fee,
    // points) carry over unchanged.
    TransactionRecord record = m_record;
    const QDate date = m_date->date();
    // An empty date gives an invalid date-time, which validate refuses.
    record.balanceDate = date.isValid() ? QDateTime(date, m_time->time()) : QDateTime();
    record.recordDate = m_recordDate->date();
    record.balanceTypeId = chosenKey(m_category);
    record.refund = m_kind->currentIndex() == 1;
    record.money = moneyOf(m_money);
    // Typing 50.00 with kind "退款" stores -50.00.
    if (record.refund && record.money)
        record.money = -*record.money;
    // With no currency listed (no card chosen), the stored currency is kept instead of being
    // cleared.
    record.moneyType = m_currency->count() > 0 ? chosenKey(m_currency) : m_record.moneyType;
    record.owner = m_swiper->currentText().trimmed();
    record.shouldReceive = moneyOf(m_shouldReceive);
    record.realReceive = moneyOf(m_realReceive);
    record.title = m_title->text();
    record.remark = m_remark->text();
    record.remark2 = m_remark2->text();
    if (m_card->text().isEmpty())
        record.cardId = 0;
    return record;
}

void TransactionDialog::chooseCard(qint64 cardId)
{
    // The form is pulled in first so applyCard works on what is typed now, not on the values from
    // the last refresh.
    m_record = currentRecord();
    m_transactions.applyCard(m_record, cardId);
    showCard();
}

void TransactionDialog::choosePos(qint64 posId)
{
    m_record = currentRecord();
    // Id 0 comes from the "×" button and means the payment did not go through a terminal.
    m_record.posId = posId > 0 ? std::optional(posId) : std::nullopt;
    m_transactions.computeFee(m_record);
    showFigures();
}

void TransactionDialog::choosePointsMultiple(int multiple)
{
    m_record = currentRecord();
    m_record.integralTimes = multiple;
    // Points are recomputed from the record's amount with the newly chosen multiple.
    Transactions::computePoints(m_record);
    showFigures();
}

void TransactionDialog::onAmountEdited()
{
    m_record = currentRecord();
    // Points are recomputed, then the fee, before both are redrawn.
    Transactions::computePoints(m_record);
    m_transactions.computeFee(m_record);
    showFigures();
}

void TransactionDialog::onSwiperClicked()
{
    SwiperPicker picker(app(), this);
    // The name is taken only when the picker was accepted with a row chosen.
    if (picker.exec() == QDialog::Accepted && picker.chosenName())
        m_swiper->setCurrentText(*picker.chosenName());
}

bool TransactionDialog::validate()
{
    // Checks run in order: a missing date, amount or card first, then date texts, then amount
    // formats, then the business rules. The first failure refuses at its field and stops.
    if (m_date->isEmpty())
        return refuse(m_date, u"请输入交易日期!"_s);
    if (m_money->text().trimmed().isEmpty())
        return refuse(m_money, u"请输入金额!"_s);
    if (m_card->text().isEmpty())
        return refuse(m_card, u"请选择交易帐户!"_s);
    if (!checkDateText(m_date, u"交易日期"_s) || !checkDateText(m_recordDate, u"记帐日期"_s))
        return false;
    const std::pair<QLineEdit *, QString> amounts[]
        = { { m_money, u"金额"_s }, { m_shouldReceive, u"应收"_s }, { m_realReceive, u"实收"_s } };
    for (const auto &[field, caption] : amounts) {
        // A blank optional amount is allowed; only text that does not parse as money is refused.
        if (!field->text().trimmed().isEmpty() && !moneyOf(field))
            return refuse(field, caption + u"不是有效的金额，请重新输入！"_s);
    }
    if (const auto failure = m_transactions.check(currentRecord())) {
        // Card is the default field for any failure not listed in the switch.
        QWidget *field = m_card;
        switch (failure->field) {
        case TransactionField::BalanceDate:
            field = m_date;
            break;
        case TransactionField::Money:
            field = m_money;
            break;
        case TransactionField::Card:
            field = m_card;
            break;
        case TransactionField::Pos:
            field = m_pos;
            break;
        case TransactionField::Category:
            field = m_category;
            break;
        case TransactionField::Text:
            field = m_title;
            break;
        }
        return refuse(field, failure->message);
    }
    return true;
}

void TransactionDialog::save()
{
    TransactionRecord record = currentRecord();
    if (const auto failure = m_transactions.save(record))
        throw Invalid(Transactions::columnOf(failure->field), failure->message);
    m_record = record;
    // The id is taken from the record once save has run.
    m_savedId = record.balanceId;
}

bool TransactionDialog::saveAndAdd()
{
    // Checks the form the same way as validate before storing, and leaves it as typed when a check
    // fails.
    if (!validate())
        return false;
    // The message is built from the form as typed and shown only after the save succeeds.
    const QString saved = u"已保存：%1 %2 %3，请继续添加下一笔。"_s.arg(m_date->date().toString(Dates::DateFormat),
                                                                      m_card->text(), amountText(amountOf(m_money)));
    try {
        save();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return false;
    }
    m_status->setText(saved);
    // The next entry starts as a fresh record of the same type, with focus back on the date.
    m_record = m_transactions.newTransaction(m_record.type);
    showRecord(m_record);
    m_date->setFocus(Qt::OtherFocusReason);
    return true;
}
