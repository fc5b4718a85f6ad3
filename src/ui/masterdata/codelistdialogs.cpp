/*
 * Builds the list dialogs of the small code tables and the entry dialog that edits one row.
 * CodeListDialog turns a CodeList and its Texts into a grid, registers the add, delete, edit and
 * exit commands, and opens CodeEntryDialog on the current key, with 0 for a new row. After an
 * accepted entry the grid is reloaded and the stored key selected. CodeEntryDialog makes one line
 * edit per code column, loads the row when the key is positive, checks values through the
 * CodeList, then updates or inserts.
 */
#include "codelistdialogs.h"

#include "shell/appcontext.h"
#include "widgets/datagrid.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

const QString DeleteQuestion = u"您确信要删除当前记录吗?"_s;

// Puts the key column first, then one column per code column with the caption at the same index,
// so captions needs at least as many entries as columns. A width missing from gridWidths falls
// back to 150: the banks' {220} gives 220 to the first column and 150 to any later one.
GridDefinition gridOf(const CodeList &codes, const CodeListDialog::Texts &texts)
{
    GridDefinition definition { .screenName = texts.screenName, .query = codes.listQuery() };
    definition.columns << GridColumn::recId();
    for (int i = 0; i < codes.columns.size(); ++i)
        definition.columns << GridColumn {
            .field = codes.columns.at(i), .caption = codes.captions.at(i), .width = texts.gridWidths.value(i, 150)
        };
    return definition;
}

} // namespace

CodeListDialog::CodeListDialog(AppContext &app, const CodeList &codes, Texts texts, QWidget *parent)
    : ListDialog(app, texts.caption, gridOf(codes, texts), parent)
    , m_codes(codes)
    , m_texts(std::move(texts))
{
    ListWindow *window = list();
    window->addCommand(u" 添加(&A) "_s, u"添加"_s, ListWindow::Everywhere, [this] { onAddClicked(); });
    window->addCommand(
        u"删除(&D)"_s, u"删除"_s, ListWindow::Everywhere, [this] { onDeleteClicked(); }, ListWindow::NeedsRow);
    QAction *edit = window->addCommand(
        u"修改(&E)"_s, u"修改"_s, ListWindow::Everywhere, [this] { onEditClicked(); }, ListWindow::NeedsRow);
    // SwiperListDialog passes false, so only the bank and currency lists get this command as their
    // edit action.
    if (m_texts.doubleClickEdits)
        window->setEditCommand(edit);
    window->addExitCommand();
}

void CodeListDialog::onAddClicked()
{
    openEntry(0);
}

void CodeListDialog::onEditClicked()
{
    // The public handlers check for a current row themselves, since they can be called without the
    // NeedsRow command.
    if (grid()->hasCurrentRow())
        openEntry(grid()->currentKey().toLongLong());
}

void CodeListDialog::onDeleteClicked()
{
    // With no current row, or when the user declines, nothing is removed.
    if (!grid()->hasCurrentRow() || !list()->confirmDelete(DeleteQuestion))
        return;
    m_codes.remove(list()->app().db(), grid()->currentKey().toLongLong());
    grid()->reload();
}

void CodeListDialog::openEntry(qint64 key)
{
    CodeEntryDialog dialog(list()->app(), m_codes, m_texts.entryCaption, key, this);
    // A cancelled entry leaves the grid untouched. Reloading before selectKey makes a
    // just-inserted row present when it is selected.
    if (dialog.exec() != QDialog::Accepted)
        return;
    grid()->reload();
    grid()->selectKey(dialog.key());
}

// The Texts order is caption, screen name, entry caption, grid widths, double-click edits.
BankListDialog::BankListDialog(AppContext &app, QWidget *parent)
    : CodeListDialog(app, CodeList::banks(),
        { u"银行机构"_s, u"Fm_BankInfo"_s, u"银行信息"_s, { 220 }, true }, parent)
{
}

CurrencyListDialog::CurrencyListDialog(AppContext &app, QWidget *parent)
    : CodeListDialog(app, CodeList::currencies(),
        { u"币种维护"_s, u"Fm_MoneyType"_s, u"币种维护"_s, { 140, 240 }, true }, parent)
{
}

SwiperListDialog::SwiperListDialog(AppContext &app, QWidget *parent)
    : CodeListDialog(app, CodeList::swipers(),
        { u"刷卡人管理"_s, u"Fm_SwingCardMan"_s, u"刷卡人编辑"_s, { 180 }, false }, parent)
{
}

CodeEntryDialog::CodeEntryDialog(AppContext &app, const CodeList &codes, const QString &caption, qint64 key,
    QWidget *parent)
    : EditDialog(app, caption, parent)
    , m_codes(codes)
    , m_key(key)
{
    // A key of 0 loads nothing, so values.value(i) gives an empty string for every field.
    const QStringList values = key > 0 ? codes.load(app.db(), key) : QStringList();
    for (int i = 0; i < codes.columns.size(); ++i) {
        QLineEdit *field = addTextField(codes.captions.value(i), codes.widths.value(i));
        field->setText(values.value(i));
        field->setMinimumWidth(220);
        m_fields << field;
    }
}

QStringList CodeEntryDialog::values() const
{
    QStringList values;
    for (const QLineEdit *field : std::as_const(m_fields))
        values << field->text();
    return values;
}

bool CodeEntryDialog::validate()
{
    if (const auto failure = m_codes.check(values()))
        return refuse(m_fields.at(failure->column), failure->message);
    return true;
}

void CodeEntryDialog::save()
{
    // A positive key updates that row. Otherwise the new key is kept, so key() reports it to
    // openEntry.
    if (m_key > 0)
        m_codes.update(app().db(), m_key, values());
    else
        m_key = m_codes.insert(app().db(), values());
}
