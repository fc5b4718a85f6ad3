/*
 * Provides the savings card screens. SavingsCardWindow lists the cards, and below them a second
 * grid of the POS terminals bound to the current card. Add and edit open SavingsCardDialog, while
 * the 选择 and 删除 buttons bind and unbind terminals. Binding goes through PosTerminalPicker, which
 * lists terminals from unboundTerminalsQuery for the card, binds the chosen one with
 * SavingsCards::bind and reports the new binding's key. The binding grid is queried again whenever
 * the current card changes and after each bind, unbind and delete.
 */
#include "savingscardscreens.h"

#include "pos/posterminals.h"
#include "shell/appcontext.h"
#include "store/inputchecks.h"
#include "widgets/datagrid.h"
#include "widgets/messageservice.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

GridDefinition cardGrid()
{
    return GridDefinition{
        .screenName = SavingsCardWindow::ScreenName,
        .gridName = u"dxDBGrid2"_s,
        .query = SavingsCards::listQuery(),
        .columns = {
            GridColumn::recId(),
            {.field = u"Owner"_s, .caption = u"户主"_s, .width = 90},
            {.field = u"CardNo"_s, .caption = u"卡号"_s, .width = 190},
            {.field = u"BankName"_s, .caption = u"发卡银行"_s, .width = 150},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 220},
        },
    };
}

GridDefinition bindingListGrid()
{
    // Starts on card 0; reloadBindings sets the real card's query before the grid is used.
    return GridDefinition{
        .query = SavingsCards::bindingQuery(0),
        .columns = {GridColumn::recId(), {.field = u"PosName"_s, .caption = u"POS机"_s, .width = 220}},
    };
}

GridDefinition pickerGrid(qint64 cardId)
{
    return GridDefinition{
        .query = SavingsCards::unboundTerminalsQuery(cardId),
        .columns = {
            GridColumn::recId(),
            {.field = u"PosName"_s, .caption = u"POS机"_s, .width = 150},
            GridColumn::ratePercent(),
            {.field = u"TopCost"_s, .caption = u"封顶费用"_s, .kind = ColumnKind::Amount, .width = 75},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 160},
        },
        .defaultSort = {u"PosName"_s, true, true},
    };
}

QPushButton *makeButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Turning autoDefault off keeps a button from becoming the dialog default just because it has
    // focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

SavingsCardWindow::SavingsCardWindow(AppContext &app, QWidget *parent)
    : ListWindow(app, u"储蓄卡管理"_s, cardGrid(), parent)
    , m_cards(app.db())
{
    addCommand(u"添加(&A)"_s, u"添加"_s, Everywhere, [this] { onAdd(); });
    addCommand(u"删除(&D)"_s, u"删除"_s, Everywhere, [this] { onDelete(); }, NeedsRow);
    setEditCommand(addCommand(u"修改(&E)"_s, u"修改"_s, Everywhere, [this] { onEdit(); }, NeedsRow));
    addExitCommand();

    auto *box = new QGroupBox(u"绑定POS机"_s, this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    m_bindings = new DataGrid(app.db(), bindingListGrid(), box);
    m_bindings->setFooterVisible(false);
    boxLayout->addWidget(m_bindings, 1);
    auto *buttons = new QHBoxLayout;
    m_choose = makeButton(u"选择"_s, box);
    m_choose->setToolTip(u"绑定一台POS机到当前储蓄卡"_s);
    m_remove = makeButton(u"删除(&R)"_s, box);
    m_remove->setToolTip(u"解除选中的绑定"_s);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    boxLayout->addLayout(buttons);
    // The window's own layout must be a QVBoxLayout for this cast; the box is added below the card
    // grid with stretch 1.
    static_cast<QVBoxLayout *>(layout())->addWidget(box, 1);

    connect(m_choose, &QPushButton::clicked, this, [this] { guarded([this] { onChooseTerminal(); }); });
    connect(m_remove, &QPushButton::clicked, this, [this] { guarded([this] { onRemoveBinding(); }); });
    // Each change of the current card queries its bindings again.
    connect(grid(), &DataGrid::currentRowChanged, this, [this] { guarded([this] { reloadBindings(); }); });
    reloadBindings();
}

void SavingsCardWindow::reloadBindings()
{
    // With no current card, the key 0 is queried and 选择 is disabled.
    const qint64 cardId = grid()->hasCurrentRow() ? grid()->currentKey().toLongLong() : 0;
    m_bindings->setQuery(SavingsCards::bindingQuery(cardId), {});
    m_choose->setEnabled(cardId > 0);
    // Remove is enabled only while the binding grid has a current row.
    m_remove->setEnabled(m_bindings->hasCurrentRow());
}

void SavingsCardWindow::onAdd()
{
    openEntry(SavingsCardRecord());
}

void SavingsCardWindow::onEdit()
{
    openEntry(m_cards.load(grid()->currentKey().toLongLong()));
}

void SavingsCardWindow::openEntry(const SavingsCardRecord &card)
{
    SavingsCardDialog dialog(app(), card, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    grid()->reload();
    grid()->selectKey(dialog.cardId());
}

void SavingsCardWindow::onDelete()
{
    if (!confirmDelete(SavingsCards::DeleteQuestion))
        return;
    m_cards.remove(grid()->currentKey().toLongLong());
    grid()->reload();
    // The deleted card's bindings must leave the lower grid, so it is queried again after the
    // reload.
    reloadBindings();
}

void SavingsCardWindow::onChooseTerminal()
{
    if (!grid()->hasCurrentRow())
        return;
    PosTerminalPicker picker(app(), grid()->currentKey().toLongLong(), this);
    // The picker's result is not checked; the bindings reload either way, and a row is selected
    // only when the picker reports a new binding.
    picker.exec();
    reloadBindings();
    if (picker.bindingId())
        m_bindings->selectKey(*picker.bindingId());
}

void SavingsCardWindow::onRemoveBinding()
{
    if (!m_bindings->hasCurrentRow())
        return;
    m_cards.unbind(m_bindings->currentKey().toLongLong());
    reloadBindings();
}

SavingsCardDialog::SavingsCardDialog(AppContext &app, const SavingsCardRecord &card, QWidget *parent)
    : EditDialog(app, u"储蓄卡编辑"_s, parent)
    , m_card(card)
{
    m_cardNo = addTextField(u"卡号"_s, SavingsCards::CardNoLength, true);
    m_cardNo->setMinimumWidth(240);
    m_owner = addTextField(u"户主"_s, InputChecks::NameLength, true);
    m_bank = new QComboBox(this);
    // An empty first entry stands for no bank; it carries no data.
    m_bank->addItem(QString());
    for (const LookupEntry &entry : SavingsCards(app.db()).bankChoices())
        m_bank->addItem(entry.text, entry.key.toLongLong());
    addField(u"发卡银行"_s, m_bank);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength);

    m_cardNo->setText(card.cardNo);
    m_owner->setText(card.owner);
    const int bankIndex = card.bankId ? m_bank->findData(*card.bankId) : -1;
    // A bank that is missing or not in the list gives -1, which qMax turns into the empty first
    // entry.
    m_bank->setCurrentIndex(qMax(bankIndex, 0));
    m_remark->setText(card.remark);
    m_remark->setCursorPosition(0);
}

SavingsCardRecord SavingsCardDialog::currentCard() const
{
    SavingsCardRecord card = m_card;
    card.cardNo = m_cardNo->text();
    card.owner = m_owner->text();
    const QVariant bank = m_bank->currentData();
    // The empty entry has no data, so its invalid QVariant is stored as no bank.
    card.bankId = bank.isValid() ? std::optional<qint64>(bank.toLongLong()) : std::nullopt;
    card.remark = m_remark->text();
    return card;
}

void SavingsCardDialog::save()
{
    SavingsCardRecord card = currentCard();
    // The store's refusal is a plain message with no column, so Invalid is thrown with an empty
    // column.
    if (const auto message = SavingsCards(app().db()).save(card))
        throw Invalid(QString(), *message);
    m_card = card;
}

PosTerminalPicker::PosTerminalPicker(AppContext &app, qint64 savingsCardId, QWidget *parent)
    : ListDialog(app, u"选择POS机"_s, pickerGrid(savingsCardId), parent)
    , m_cardId(savingsCardId)
{
    // The list toolbar is hidden; the picker uses its own 选择 and 取消 buttons instead.
    list()->toolBar()->hide();
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 4, 6, 6);
    buttons->addStretch(1);
    m_choose = makeButton(u"选择"_s, this);
    // 选择 is the default button, so Enter binds the current row.
    m_choose->setDefault(true);
    m_cancel = makeButton(u"取消"_s, this);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_cancel);
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);

    connect(m_choose, &QPushButton::clicked, this, [this] { list()->guarded([this] { onChooseClicked(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Activating a row chooses it, the same as pressing 选择.
    connect(grid(), &DataGrid::rowActivated, this, [this] { list()->guarded([this] { onChooseClicked(); }); });
    resize(560, 360);
}

void PosTerminalPicker::onChooseClicked()
{
    // With no row to choose, the picker closes as rejected and bindingId stays empty.
    if (!grid()->hasCurrentRow()) {
        reject();
        return;
    }
    const auto result = SavingsCards(list()->app().db()).bind(m_cardId, grid()->currentKey().toLongLong());
    // bind returns either a refusal message or the new binding's key.
    if (const auto *message = std::get_if<QString>(&result)) {
        // Bound meanwhile from elsewhere: the list is brought up to date and stays open.
        MessageService::information(this, *message);
        grid()->reload();
        return;
    }
    // The key is kept for bindingId before the dialog is accepted.
    m_bindingId = std::get<qint64>(result);
    accept();
}
