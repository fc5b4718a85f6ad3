/*
 * Holds the three POS screens. PosTerminalListDialog lists the terminals and opens
 * PosTerminalDialog for add and edit, reloading and reselecting afterwards; delete, retire and
 * reactivate call PosTerminals directly. PosTerminalDialog edits one terminal. Its industry comes
 * from a DropDownPicker built on first use, or from a code typed into the MCCID field, and
 * applyIndustry copies the chosen industry into the fields through PosTerminals::applyIndustry. On
 * OK, validate checks the rate and cap text, matches the industry, then runs the record checks
 * before save stores it. PosIndustryListDialog shows the industry grid with a search box that
 * filters it.
 */
#include "posterminalscreens.h"

#include "reports/displayformat.h"
#include "shell/appcontext.h"
#include "store/inputchecks.h"
#include "widgets/datagrid.h"
#include "widgets/dropdownpicker.h"
#include "widgets/messageservice.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Format passed to DisplayFormat::formatNumber when the cap is shown in the edit field.
const QString PercentFormat = u"0.00##"_s;
const QString RateRefusal = u"费率不是有效的数字，请重新输入！"_s;
const QString TopCostRefusal = u"封顶费用不是有效的金额，请重新输入！"_s;

// One cap column layout, shared by the terminal grid and the industry grid.
GridColumn capColumn(const QString &field)
{
    return {.field = field, .caption = u"封顶费用"_s, .kind = ColumnKind::Amount, .width = 75};
}

GridDefinition terminalGrid()
{
    return GridDefinition{
        .screenName = PosTerminalListDialog::ScreenName,
        .query = PosTerminals::listQuery(),
        .columns = {
            GridColumn::recId(),
            {.field = u"PosName"_s, .caption = u"POS机"_s, .width = 140},
            {.field = u"TradeName"_s, .caption = u"行业"_s, .width = 200},
            {.field = u"MCCID"_s, .caption = u"MCCID"_s, .width = 60},
            GridColumn::ratePercent(),
            capColumn(u"TopCost"_s),
            {.field = u"IsRetired"_s, .caption = u"停用"_s, .kind = ColumnKind::Flag, .width = 40},
            {.field = u"Remark"_s, .caption = u"备注"_s, .width = 160},
        },
    };
}

} // namespace

// Used twice: the industry list passes its screen name, and the picker passes an empty one.
GridDefinition industryGrid(const QString &screenName)
{
    return GridDefinition{
        .screenName = screenName,
        .query = PosTerminals::industryQuery(),
        .columns = {
            GridColumn::recId(),
            {.field = u"TradeCode"_s, .caption = u"MCCID"_s, .width = 60},
            {.field = u"TradeName"_s, .caption = u"行业名称"_s, .width = 320},
            GridColumn::ratePercent(u"Rate"_s),
            capColumn(u"TopCost"_s),
        },
    };
}

PosTerminalListDialog::PosTerminalListDialog(AppContext &app, QWidget *parent)
    : ListDialog(app, u"POS机管理"_s, terminalGrid(), parent)
{
    ListWindow *window = list();
    window->addCommand(u" 添加(&A) "_s, u"添加"_s, ListWindow::Everywhere, [this] { onAddClicked(); });
    window->addCommand(u"删除(&D)"_s, u"删除"_s, ListWindow::Everywhere, [this] { onDeleteClicked(); },
                       ListWindow::NeedsRow);
    window->setEditCommand(window->addCommand(u"修改(&E)"_s, u"修改"_s, ListWindow::Everywhere,
                                              [this] { onEditClicked(); }, ListWindow::NeedsRow));
    window->addCommand(u"停用(&S)"_s, u"停用"_s, ListWindow::Everywhere, [this] { onRetireClicked(true); },
                       ListWindow::NeedsRow);
    window->addCommand(u"启用(&U)"_s, u"启用"_s, ListWindow::Everywhere, [this] { onRetireClicked(false); },
                       ListWindow::NeedsRow);
    window->addExitCommand();
    resize(860, 460);
}

void PosTerminalListDialog::onAddClicked()
{
    openEntry(PosTerminalRecord());
}

void PosTerminalListDialog::onEditClicked()
{
    // Does nothing without a current row; otherwise it loads the terminal by the row's key and
    // opens it.
    if (grid()->hasCurrentRow())
        openEntry(PosTerminals(list()->app().db()).load(grid()->currentKey().toLongLong()));
}

void PosTerminalListDialog::onDeleteClicked()
{
    // Stops when there is no row or the user declines; the question names the terminal.
    if (!grid()->hasCurrentRow()
        || !list()->confirm(PosTerminals::deleteQuestion(grid()->currentValue(u"PosName"_s).toString())))
        return;
    // remove returns a message when it refuses the delete; the message is shown and the grid is
    // left unreloaded.
    if (const auto refusal = PosTerminals(list()->app().db()).remove(grid()->currentKey().toLongLong())) {
        MessageService::information(this, *refusal);
        return;
    }
    grid()->reload();
}

void PosTerminalListDialog::onRetireClicked(bool retired)
{
    if (!grid()->hasCurrentRow())
        return;
    // The key is taken before the reload, so the same terminal can be selected again afterwards.
    const qint64 posId = grid()->currentKey().toLongLong();
    PosTerminals(list()->app().db()).setRetired(posId, retired);
    grid()->reload();
    grid()->selectKey(posId);
}

void PosTerminalListDialog::openEntry(const PosTerminalRecord &terminal)
{
    PosTerminalDialog dialog(list()->app(), terminal, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    grid()->reload();
    // The list is reloaded first, so the row of a newly added terminal exists before it is
    // selected.
    grid()->selectKey(dialog.posId());
}

PosTerminalDialog::PosTerminalDialog(AppContext &app, const PosTerminalRecord &terminal, QWidget *parent)
    : EditDialog(app, u"POS机信息编辑"_s, parent)
    , m_terminal(terminal)
{
    m_name = addTextField(u"POS机名称"_s, InputChecks::TitleLength, true);
    m_name->setMinimumWidth(240);

    m_mccId = new QLineEdit(this);
    m_mccId->setMaxLength(PosTerminals::MccIdLength);
    m_industryButton = makeMoreButton(u"选择行业 (F4)"_s, [this] { showIndustryPicker(); });
    // The dialog filters the MCCID field's keys so F4 and Alt+Down can open the picker.
    m_mccId->installEventFilter(this);
    addField(u"行业MCCID"_s, m_mccId, false, m_industryButton);
    // A code typed by hand is looked up when editing finishes; see onMccIdTyped.
    connect(m_mccId, &QLineEdit::editingFinished, this, &PosTerminalDialog::onMccIdTyped);

    m_tradeName = new QLineEdit(this);
    // Read-only and out of the tab order: the industry name is only set from the chosen industry.
    m_tradeName->setReadOnly(true);
    m_tradeName->setFocusPolicy(Qt::NoFocus);
    addField(u"行业名称"_s, m_tradeName);

    // The pattern allows up to three whole digits and up to four decimals; text it refuses is
    // reported with RateRefusal.
    m_rate = makeNumberField(u"\\d{0,3}(\\.\\d{0,4})?"_s, RateRefusal);
    m_rate->setToolTip(u"按百分比输入，如 0.78 表示 0.78%"_s);
    addField(u"费率(%)"_s, m_rate);
    m_topCost = makeNumberField(u"\\d{0,9}(\\.\\d{0,4})?"_s, TopCostRefusal);
    m_topCost->setToolTip(u"每笔手续费的上限，空白表示不封顶"_s);
    addField(u"封顶费用"_s, m_topCost);
    m_remark = addTextField(u"备注"_s, InputChecks::RemarkLength);

    showTerminal(m_terminal);
}

DropDownPicker *PosTerminalDialog::industryPicker()
{
    if (!m_picker) {
        // Built only on the first call and kept as a child of the dialog, so the chosen signal is
        // connected just once.
        m_picker = new DropDownPicker(app().db(), industryGrid(QString()), PosTerminals::industrySearchFields(), this);
        m_picker->setWindowTitle(u"选择行业"_s);
        m_picker->resize(640, 320);
        connect(m_picker, &DropDownPicker::chosen, this, [this](const QVariantMap &values) {
            // The TradeID of the chosen row decides which industry is applied.
            applyIndustry(values.value(u"TradeID"_s).toLongLong());
        });
    }
    return m_picker;
}

void PosTerminalDialog::showIndustryPicker()
{
    DropDownPicker *picker = industryPicker();
    // It opens on the terminal's own industry.
    if (m_terminal.tradeId)
        picker->grid()->selectKey(*m_terminal.tradeId);
    // Drops down anchored on the MCCID field.
    picker->popup(m_mccId);
}

bool PosTerminalDialog::eventFilter(QObject *watched, QEvent *event)
{
    // F4 or Alt+Down drops the industry list down, as on a drop-down box.
    if (watched == m_mccId && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Down opens the list only while Alt is held; a plain Down goes on to the base class.
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
            showIndustryPicker();
            // Returning true consumes the key, so the field never sees it.
            return true;
        }
    }
    return EditDialog::eventFilter(watched, event);
}

void PosTerminalDialog::applyIndustry(qint64 tradeId)
{
    const std::optional<IndustryRecord> industry = PosTerminals(app().db()).industry(tradeId);
    // An id with no industry leaves the fields unchanged.
    if (!industry)
        return;
    // Starts from the current field contents, so edits in other fields survive the redisplay
    // below.
    PosTerminalRecord terminal = currentTerminal();
    PosTerminals::applyIndustry(terminal, *industry);
    // Only the trade id is kept in m_terminal, where showIndustryPicker reads it; the other values
    // live in the fields until currentTerminal reads them back.
    m_terminal.tradeId = terminal.tradeId;
    showTerminal(terminal);
}

void PosTerminalDialog::onMccIdTyped()
{
    // A code typed by hand chooses its industry as the picker would; an unknown one is refused on OK.
    const QString code = m_mccId->text().trimmed();
    // Skips blank text and the code already shown, so leaving the field without changing its code
    // does not apply the industry again.
    if (code.isEmpty() || code == m_shownIndustryCode)
        return;
    if (const std::optional<IndustryRecord> industry = PosTerminals(app().db()).industryByCode(code))
        applyIndustry(industry->tradeId);
}

void PosTerminalDialog::showTerminal(const PosTerminalRecord &terminal)
{
    m_name->setText(terminal.posName);
    m_mccId->setText(terminal.mccId);
    // The code counts as shown only while a trade id is set, so an MCCID with no industry behind
    // it is looked up again after editing.
    m_shownIndustryCode = terminal.tradeId ? terminal.mccId.trimmed() : QString();
    m_tradeName->setText(terminal.tradeName);
    // An empty rate or cap shows as blank text.
    m_rate->setText(terminal.rate ? PosTerminals::percentText(*terminal.rate, false) : QString());
    m_topCost->setText(terminal.topCost ? DisplayFormat::formatNumber(*terminal.topCost, PercentFormat) : QString());
    m_remark->setText(terminal.remark);
    // Resets the cursor to the start, so long text shows its beginning.
    m_name->setCursorPosition(0);
    m_remark->setCursorPosition(0);
}

PosTerminalRecord PosTerminalDialog::currentTerminal() const
{
    PosTerminalRecord terminal = m_terminal;
    terminal.posName = m_name->text();
    terminal.mccId = m_mccId->text().trimmed();
    terminal.tradeName = m_tradeName->text();
    // An unreadable rate becomes empty here; validate refuses such text before this record is
    // used.
    terminal.rate = PosTerminals::rateFromPercentText(m_rate->text());
    terminal.topCost = amountOf(m_topCost);
    terminal.remark = m_remark->text();
    return terminal;
}

QWidget *PosTerminalDialog::fieldOf(PosTerminalField field) const
{
    switch (field) {
    case PosTerminalField::PosName: return m_name;
    case PosTerminalField::MccId: return m_mccId;
    case PosTerminalField::Rate: return m_rate;
    case PosTerminalField::TopCost: return m_topCost;
    // Failures with no single field of their own are shown on the name field.
    case PosTerminalField::Text: return m_name;
    }
    return m_name;
}

bool PosTerminalDialog::validate()
{
    // Typed text that is no number would otherwise be stored as an empty field.
    if (!m_rate->text().trimmed().isEmpty() && !PosTerminals::rateFromPercentText(m_rate->text()))
        return refuse(m_rate, RateRefusal);
    if (!m_topCost->text().trimmed().isEmpty() && !amountOf(m_topCost))
        return refuse(m_topCost, TopCostRefusal);
    // Order of checks: field text first, then the industry match against the database, then the
    // record's own checks.
    PosTerminalRecord terminal = currentTerminal();
    if (const auto failure = PosTerminals(app().db()).matchIndustry(terminal))
        return refuse(fieldOf(failure->field), failure->message);
    if (const auto failure = PosTerminals::check(terminal))
        return refuse(fieldOf(failure->field), failure->message);
    return true;
}

void PosTerminalDialog::save()
{
    PosTerminalRecord terminal = currentTerminal();
    // A failed save is thrown with the failing field's column; m_terminal is updated only after a
    // successful save.
    if (const auto failure = PosTerminals(app().db()).save(terminal))
        throw Invalid(PosTerminals::columnOf(failure->field), failure->message);
    m_terminal = terminal;
}

PosIndustryListDialog::PosIndustryListDialog(AppContext &app, QWidget *parent)
    : ListDialog(app, u"POS行业查询"_s,
                 (PosTerminals(app.db()).clearZeroIndustryCaps(), industryGrid(ScreenName)), parent)
{
    list()->addExitCommand();
    m_search = list()->addSearchField(u"检索"_s, 200);
    m_search->setPlaceholderText(u"行业名称或MCCID"_s);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Every change of the search text replaces the grid's filter, inside the list's guarded
        // call.
        list()->guarded([&] { grid()->setFilter(PosTerminals::industryFilter(text)); });
    });
    resize(640, 560);
    // Typing goes to the search box, not to the grid's own row search.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(); });
}
