#include "importdialog.h"

#include "shell/appcontext.h"
#include "store/dates.h"
#include "transactions/transactions.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The roles in the order of ColumnMapping's fields.
const QStringList RoleCaptions = { u"交易日期"_s, u"金额"_s, u"支出"_s, u"收入"_s, u"交易描述"_s, u"备注"_s };

QString statusText(ImportRow::Status status)
{
    switch (status) {
    case ImportRow::Status::New:
        return u"导入"_s;
    case ImportRow::Status::Duplicate:
        return u"重复"_s;
    case ImportRow::Status::Refused:
        return u"无法读取"_s;
    }
    return {};
}

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

ImportDialog::ImportDialog(AppContext &app, qint64 cardId, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_import(app.db(), app.ledger)
{
    setWindowTitle(Caption);
    resize(980, 640);

    auto *top = new QFormLayout;
    m_card = new QComboBox(this);
    Transactions transactions(app.db(), app.ledger);
    for (const CardChoice &card : transactions.cards()) {
        if (!card.closed)
            m_card->addItem(Transactions::cardTitle(card), card.cardId);
    }
    top->addRow(u"交易帐户(&A):"_s, m_card);

    auto *fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(u"银行导出的 CSV 或 Excel(.xlsx) 文件"_s);
    auto *browse = new QPushButton(u"浏览(&B)..."_s, this);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    top->addRow(u"文件(&F):"_s, fileRow);
    m_mappingName = new QLabel(this);
    top->addRow(u"列对应方案:"_s, m_mappingName);

    auto *mappingBox = new QGroupBox(u"列对应（选择金额列，或分别选择支出列和收入列；收入行不作为消费导入）"_s, this);
    auto *grid = new QGridLayout(mappingBox);
    for (int role = 0; role < RoleCaptions.size(); ++role) {
        auto *box = new QComboBox(mappingBox);
        box->setMinimumContentsLength(8);
        m_columns << box;
        grid->addWidget(new QLabel(RoleCaptions.at(role) + u':', mappingBox), role / 3, (role % 3) * 2);
        grid->addWidget(box, role / 3, (role % 3) * 2 + 1);
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                analyse();
        });
    }

    auto *tabs = new QTabWidget(this);
    m_rows = new QTableWidget(this);
    m_rows->setColumnCount(7);
    m_rows->setHorizontalHeaderLabels(
        { u"行号"_s, u"处理"_s, u"交易日期"_s, u"金额"_s, u"交易描述"_s, u"备注"_s, u"说明"_s });
    m_rows->verticalHeader()->hide();
    m_rows->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(m_rows, u"导入内容"_s);
    m_preview = new QTableWidget(this);
    tabs->addTab(m_preview, u"文件预览（前 %1 行）"_s.arg(PreviewRows));

    m_summary = new QLabel(u"请选择要导入的文件。"_s, this);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(u"导入(&I)"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"取消(&C)"_s, QDialogButtonBox::RejectRole);
    m_ok->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mappingBox);
    layout->addWidget(tabs, 1);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &ImportDialog::onBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
    connect(m_card, &QComboBox::currentIndexChanged, this, [this] {
        if (m_table.headings.isEmpty())
            return;
        m_mappingName->setText(mappingName());
        m_ticked.clear();
        analyse();
    });
    connect(m_rows, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 1 || !(item->flags() & Qt::ItemIsUserCheckable))
            return;
        const int line = m_rows->item(item->row(), 0)->text().toInt();
        if (item->checkState() == Qt::Checked)
            m_ticked.insert(line);
        else
            m_ticked.remove(line);
        analyse();
    });
    setCard(cardId);
    ApplyFontSize(this, app.settings);
}

void ImportDialog::setCard(qint64 cardId)
{
    const int index = m_card->findData(cardId);
    if (index >= 0)
        m_card->setCurrentIndex(index);
}

qint64 ImportDialog::cardId() const
{
    return m_card->currentData().toLongLong();
}

QString ImportDialog::mappingName()
{
    const QString bank = m_import.bankOf(cardId());
    return bank.isEmpty() ? u"默认"_s : bank;
}

void ImportDialog::onBrowse()
{
    const QString path = BrowseForOpenFile(
        this, u"选择银行导出的文件"_s, u"银行交易明细(*.csv *.xlsx *.txt);;所有文件(*)"_s, u".csv"_s);
    if (!path.isEmpty())
        openFile(path);
}

void ImportDialog::openFile(const QString &path)
{
    try {
        m_table = BankFile::read(path);
    } catch (const std::exception &failure) {
        m_table = {};
        MessageService::showError(this, failure);
        return;
    }
    m_file->setText(QFileInfo(path).absoluteFilePath());
    m_ticked.clear();

    m_preview->clear();
    m_preview->setColumnCount(int(m_table.headings.size()));
    m_preview->setHorizontalHeaderLabels(m_table.headings);
    const int shown = int(qMin<qsizetype>(PreviewRows, m_table.rows.size()));
    m_preview->setRowCount(shown);
    QStringList lineLabels;
    for (int r = 0; r < shown; ++r) {
        lineLabels << QString::number(m_table.lineNumbers.value(r));
        const QStringList &row = m_table.rows.at(r);
        for (int c = 0; c < row.size() && c < m_table.headings.size(); ++c)
            m_preview->setItem(r, c, cell(row.at(c)));
    }
    m_preview->setVerticalHeaderLabels(lineLabels);
    m_preview->resizeColumnsToContents();

    m_mappingName->setText(mappingName());
    MappingStore store(m_app.paths.layoutFolder());
    fillMapping(store.load(mappingName(), m_table.headings).value_or(ColumnMapping::guess(m_table.headings)));
    analyse();
}

void ImportDialog::fillMapping(const ColumnMapping &mapping)
{
    m_filling = true;
    ColumnMapping copy = mapping;
    const QList<int *> fields = copy.fields();
    for (int role = 0; role < m_columns.size(); ++role) {
        QComboBox *box = m_columns.at(role);
        box->clear();
        box->addItem(u"（无）"_s, -1);
        for (int c = 0; c < m_table.headings.size(); ++c)
            box->addItem(m_table.headings.at(c).isEmpty() ? u"第 %1 列"_s.arg(c + 1) : m_table.headings.at(c), c);
        box->setCurrentIndex(box->findData(*fields.at(role)));
    }
    m_filling = false;
}

ColumnMapping ImportDialog::currentMapping() const
{
    ColumnMapping mapping;
    const QList<int *> fields = mapping.fields();
    for (int role = 0; role < m_columns.size(); ++role)
        *fields.at(role) = m_columns.at(role)->currentData().isValid() ? m_columns.at(role)->currentData().toInt() : -1;
    // One amount column wins over the separate ones, as the mapping reads it.
    if (mapping.amount >= 0)
        mapping.expense = mapping.income = -1;
    return mapping;
}

void ImportDialog::analyse()
{
    if (m_table.headings.isEmpty() || cardId() <= 0) {
        m_ok->setEnabled(false);
        return;
    }
    const ColumnMapping mapping = currentMapping();
    if (const auto problem = mapping.problem()) {
        m_analysed.clear();
        m_rows->setRowCount(0);
        m_summary->setText(*problem);
        m_ok->setEnabled(false);
        return;
    }
    try {
        m_analysed = m_import.analyse(m_table, mapping, cardId());
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }

    m_filling = true;
    m_rows->setRowCount(int(m_analysed.size()));
    int fresh = 0, duplicates = 0, included = 0, refused = 0;
    for (int r = 0; r < m_analysed.size(); ++r) {
        const ImportRow &row = m_analysed.at(r);
        const bool readable = row.status != ImportRow::Status::Refused;
        m_rows->setItem(r, 0, cell(QString::number(row.line)));
        QTableWidgetItem *status = cell(statusText(row.status));
        if (row.status == ImportRow::Status::Duplicate) {
            status->setFlags(status->flags() | Qt::ItemIsUserCheckable);
            const bool on = m_ticked.contains(row.line);
            status->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            status->setText(on ? u"重复，仍导入"_s : u"重复，跳过"_s);
            ++duplicates;
            included += on ? 1 : 0;
        }
        if (row.status == ImportRow::Status::New)
            ++fresh;
        if (!readable) {
            ++refused;
            status->setForeground(Qt::red);
        }
        m_rows->setItem(r, 1, status);
        m_rows->setItem(r, 2, cell(readable ? Dates::toDbText(row.date) : QString()));
        QTableWidgetItem *amount = cell(readable ? row.amount.toString(2, true) : QString());
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rows->setItem(r, 3, amount);
        m_rows->setItem(r, 4, cell(row.description));
        m_rows->setItem(r, 5, cell(row.remark));
        m_rows->setItem(r, 6, cell(row.reason));
    }
    m_rows->resizeColumnsToContents();
    m_filling = false;
    m_summary->setText(u"新记录 %1 条；重复 %2 条（勾选的 %3 条仍导入）；无法读取 %4 条（不导入）。"_s.arg(fresh)
            .arg(duplicates)
            .arg(included)
            .arg(refused));
    m_ok->setEnabled(fresh + included > 0);
}

void ImportDialog::accept()
{
    if (m_analysed.isEmpty())
        return;
    QList<ImportRow> rows = m_analysed;
    for (int r = 0; r < rows.size() && r < m_rows->rowCount(); ++r) {
        const QTableWidgetItem *item = m_rows->item(r, 1);
        if (rows[r].status == ImportRow::Status::Duplicate && item->checkState() == Qt::Checked)
            rows[r].status = ImportRow::Status::New;
    }
    QProgressDialog progress(u"正在导入消费记录..."_s, u"取消"_s, 0, int(rows.size()), this);
    progress.setWindowTitle(Caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    try {
        m_result = m_import.store(cardId(), rows, false, [&](int done, int) {
            progress.setValue(done);
            cancelled = progress.wasCanceled();
            return !cancelled;
        });
    } catch (const std::exception &failure) {
        progress.reset();
        MessageService::showError(this, failure);
        return;
    }
    progress.reset();
    if (cancelled) {
        MessageService::information(this, u"导入已取消，没有导入任何记录。"_s);
        return;
    }
    MappingStore(m_app.paths.layoutFolder()).save(mappingName(), m_table.headings, currentMapping());
    MessageService::information(this,
        u"已导入 %1 条消费记录，跳过重复记录 %2 条，无法读取 %3 条。"_s.arg(m_result.imported)
            .arg(m_result.duplicates)
            .arg(m_result.refused));
    QDialog::accept();
}
