/*
 * Imports a bank's exported transaction file into one open card, letting the user shape how the
 * file is read before anything is stored. Data flows from openFile into m_table, then through
 * applyFormat (heading line, sign, date order, column mapping) to analyse. analyse has the import
 * engine check each row into m_analysis, and chosenRows lays the user's ticks (m_included) and
 * class changes (m_kinds) over it, keyed by file line number. accept stores the chosen rows and
 * saves the reading settings under the format name. m_filling is raised while code refills
 * widgets, so those changes do not each trigger another analyse.
 */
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
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The roles in the order of ColumnMapping's fields.
const QStringList RoleCaptions = { u"交易日期"_s, u"记账日期"_s, u"金额"_s, u"支出"_s, u"收入"_s, u"交易描述"_s, u"备注"_s,
    u"收/支"_s, u"币种"_s };
// These are the classes offered in the 类别 column. The itemChanged handler also matches edited text
// back against them.
const QList<RowKind> Kinds = { RowKind::Purchase, RowKind::Refund, RowKind::Repayment };

QString statusText(ImportRow::Status status)
{
    switch (status) {
    case ImportRow::Status::New:
        return u"导入"_s;
    case ImportRow::Status::Duplicate:
        return u"重复"_s;
    case ImportRow::Status::Refused:
        return u"无法读取"_s;
    case ImportRow::Status::Skipped:
        return u"跳过"_s;
    }
    return {};
}

// Every cell starts read-only. The check box on the verdict cell and the editable class cell are
// switched on later, one cell at a time.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The class of a row picked from a list.
class KindDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor works with display texts only. The itemChanged handler turns the chosen text back
    // into a RowKind.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        for (const RowKind kind : Kinds)
            box->addItem(rowKindText(kind));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

QString lineChoiceText(int line, const QStringList &cells)
{
    QStringList shown;
    for (const QString &text : cells)
        if (!text.isEmpty())
            shown << text;
    QString joined = shown.join(u" | "_s);
    if (joined.size() > 60)
        joined = joined.left(60) + u"…"_s;
    return u"第 %1 行: %2"_s.arg(line).arg(joined);
}

} // namespace

ImportDialog::ImportDialog(AppContext &app, qint64 cardId, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
    , m_import(app.db(), app.ledger)
{
    setWindowTitle(Caption);
    resize(1080, 700);

    auto *top = new QFormLayout;
    m_card = new QComboBox(this);
    Transactions transactions(app.db(), app.ledger);
    // Closed cards are left out. The card key stored as item data is what cardId and setCard work
    // with.
    for (const CardChoice &card : transactions.cards()) {
        if (!card.closed)
            m_card->addItem(Transactions::cardTitle(card), card.cardId);
    }
    top->addRow(u"交易帐户(&A):"_s, m_card);

    auto *fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(u"银行导出的 CSV 或 Excel(.xls/.xlsx) 文件"_s);
    auto *browse = new QPushButton(u"浏览(&B)..."_s, this);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    top->addRow(u"文件(&F):"_s, fileRow);

    auto *formatRow = new QHBoxLayout;
    m_format = new QComboBox(this);
    // The format box is editable, so a name typed here becomes a new saved format when the import
    // succeeds.
    m_format->setEditable(true);
    m_format->setMinimumContentsLength(16);
    m_format->setToolTip(u"导入时以此名称保存列对应、标题行、金额符号和日期顺序；选择已有的格式即按其读取"_s);
    formatRow->addWidget(m_format);
    formatRow->addWidget(new QLabel(u"标题行(&H):"_s, this));
    m_heading = new QComboBox(this);
    m_heading->setMinimumContentsLength(36);
    formatRow->addWidget(m_heading, 1);
    top->addRow(u"导入格式(&T):"_s, formatRow);

    auto *readingRow = new QHBoxLayout;
    m_sign = new QComboBox(this);
    m_sign->addItem(u"自动识别"_s, int(SignConvention::Detect));
    m_sign->addItem(u"消费为正数"_s, int(SignConvention::PurchasesPositive));
    m_sign->addItem(u"消费为负数"_s, int(SignConvention::PurchasesNegative));
    readingRow->addWidget(m_sign);
    readingRow->addWidget(new QLabel(u"日期顺序:"_s, this));
    m_dateOrder = new QComboBox(this);
    m_dateOrder->addItem(u"自动识别"_s, int(DateOrder::Detect));
    m_dateOrder->addItem(u"月/日/年"_s, int(DateOrder::MonthFirst));
    m_dateOrder->addItem(u"日/月/年"_s, int(DateOrder::DayFirst));
    readingRow->addWidget(m_dateOrder);
    readingRow->addWidget(new QLabel(u"帐单月份:"_s, this));
    m_statementMonth = new QLineEdit(this);
    m_statementMonth->setPlaceholderText(u"yyyy-MM"_s);
    m_statementMonth->setMaximumWidth(90);
    m_statementMonth->setToolTip(u"没有年份的日期（如 01/05）按此月份的帐单定年份；不填则取文件标题中的月份"_s);
    readingRow->addWidget(m_statementMonth);
    m_facts = new QLabel(this);
    readingRow->addWidget(m_facts, 1);
    top->addRow(u"金额符号(&S):"_s, readingRow);

    auto *mappingBox = new QGroupBox(u"列对应（选择金额列，或分别选择支出列和收入列）"_s, this);
    auto *grid = new QGridLayout(mappingBox);
    // Three roles go on each grid row, each as a label and box pair. Role 4 (收入), for example,
    // lands on row 1, columns 2 and 3.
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
    m_rows->setColumnCount(8);
    m_rows->setHorizontalHeaderLabels(
        { u"行号"_s, u"处理"_s, u"类别"_s, u"交易日期"_s, u"金额"_s, u"交易描述"_s, u"备注"_s, u"说明"_s });
    m_rows->verticalHeader()->hide();
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->setItemDelegateForColumn(KindColumn, new KindDelegate(m_rows));
    m_rows->setToolTip(u"取消勾选的行不导入；双击“类别”可改为消费、退款或还款"_s);
    tabs->addTab(m_rows, u"导入内容"_s);
    m_preview = new QTableWidget(this);
    tabs->addTab(m_preview, u"文件预览（前 %1 行）"_s.arg(PreviewRows));

    m_summary = new QLabel(u"请选择要导入的文件。"_s, this);
    m_summary->setWordWrap(true);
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
    // The user's ticks are forgotten when the card changes, because the rows are analysed again
    // for the other card. Class changes are kept.
    connect(m_card, &QComboBox::currentIndexChanged, this, [this] {
        m_included.clear();
        analyse();
    });
    // activated fires only for a user's choice. It is ignored until a file with a heading line is
    // loaded, and the saved format is looked up by its name.
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        if (m_table.headingLine > 0)
            applyFormat(ImportFormats(m_app.paths.layoutFolder()).find(m_format->itemText(index)));
    });
    // If the chosen line cannot become the heading, nothing follows. Otherwise the saved format
    // matching the new headings, if any, is applied.
    connect(m_heading, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling || !BankFile::setHeadingLine(m_table, m_heading->currentData().toInt()))
            return;
        applyFormat(ImportFormats(m_app.paths.layoutFolder()).matching(m_table.headings));
    });
    for (QComboBox *box : { m_sign, m_dateOrder }) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling)
                analyse();
        });
    }
    connect(m_statementMonth, &QLineEdit::editingFinished, this, &ImportDialog::analyse);
    // Choices are keyed by file line number, so they survive a re-analysis that rebuilds the
    // table. Text that matches no class leaves the stored class unchanged.
    connect(m_rows, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling)
            return;
        const int line = m_rows->item(item->row(), LineColumn)->text().toInt();
        if (item->column() == VerdictColumn && (item->flags() & Qt::ItemIsUserCheckable))
            m_included.insert(line, item->checkState() == Qt::Checked);
        if (item->column() == KindColumn) {
            for (const RowKind kind : Kinds)
                if (rowKindText(kind) == item->text())
                    m_kinds.insert(line, kind);
        }
        analyse();
    });
    setCard(cardId);
    ApplyFontSize(this, app.settings);
}

void ImportDialog::setCard(qint64 cardId)
{
    // An id not in the box, such as a closed card, leaves the first open card selected.
    const int index = m_card->findData(cardId);
    if (index >= 0)
        m_card->setCurrentIndex(index);
}

qint64 ImportDialog::cardId() const
{
    // With no open cards the data is invalid and reads as 0, which analyse treats as no card.
    return m_card->currentData().toLongLong();
}

void ImportDialog::onBrowse()
{
    const QString path = BrowseForOpenFile(this, u"选择银行导出的文件"_s,
        u"银行交易明细(*.csv *.xls *.xlsx *.txt);;所有文件(*)"_s, u".csv"_s);
    if (!path.isEmpty())
        openFile(path);
}

void ImportDialog::openFile(const QString &path)
{
    try {
        // On a read failure the previous table is dropped, and the rest of the dialog is left as
        // it was.
        m_table = BankFile::read(path);
    } catch (const std::exception &failure) {
        m_table = {};
        MessageService::showError(this, failure);
        return;
    }
    m_file->setText(QFileInfo(path).absoluteFilePath());
    m_included.clear();
    m_kinds.clear();
    const ImportFormats formats(m_app.paths.layoutFolder());
    m_filling = true;
    m_format->clear();
    m_format->addItems(formats.names());
    m_filling = false;
    // When no saved format fits these headings, the name field proposes the card's bank name, or
    // 默认, so accept saves the new format under that name.
    std::optional<ImportFormat> format = formats.matching(m_table.headings);
    if (!format) {
        const std::optional<CardChoice> card = Transactions(m_app.db(), m_app.ledger).card(cardId());
        m_format->setCurrentText(card && !card->bankName.isEmpty() ? card->bankName : u"默认"_s);
    }
    applyFormat(format);
}

void ImportDialog::applyFormat(const std::optional<ImportFormat> &format)
{
    // The format's heading line is applied first, because both placed and ColumnMapping::guess
    // read m_table.headings.
    if (format && format->headingLine > 0 && format->headingLine != m_table.headingLine)
        BankFile::setHeadingLine(m_table, format->headingLine);
    const std::optional<ColumnMapping> placed
        = format ? ImportFormats::placed(*format, m_table.headings) : std::nullopt;
    m_filling = true;
    if (format)
        m_format->setCurrentText(format->name);
    // Sign and date order come from the format only when its mapping could be placed on these
    // headings. Otherwise both fall back to detection.
    m_sign->setCurrentIndex(m_sign->findData(int(placed ? format->sign : SignConvention::Detect)));
    m_dateOrder->setCurrentIndex(m_dateOrder->findData(int(placed ? format->dateOrder : DateOrder::Detect)));
    m_filling = false;
    fillHeadingChoices();
    fillPreview();
    // Without a format that fits, the mapping is guessed from the headings.
    fillMapping(placed.value_or(ColumnMapping::guess(m_table.headings)));
    analyse();
}

void ImportDialog::fillHeadingChoices()
{
    m_filling = true;
    m_heading->clear();
    // Each label shows that line's own cells, found in the preamble or among the data rows. A line
    // in neither list falls back to the current headings.
    for (const int line : BankFile::headingChoices(m_table)) {
        const qsizetype inPreamble = m_table.preambleLines.indexOf(line);
        const qsizetype inRows = m_table.lineNumbers.indexOf(line);
        const QStringList cells = inPreamble >= 0 ? m_table.preamble.at(inPreamble)
            : inRows >= 0                         ? m_table.rows.at(inRows)
                                                  : m_table.headings;
        m_heading->addItem(lineChoiceText(line, cells), line);
    }
    m_heading->setCurrentIndex(m_heading->findData(m_table.headingLine));
    m_filling = false;
}

void ImportDialog::fillPreview()
{
    m_preview->clear();
    m_preview->setColumnCount(int(m_table.headings.size()));
    m_preview->setHorizontalHeaderLabels(m_table.headings);
    // At most PreviewRows rows are shown, and cells beyond the heading count are dropped. Row
    // labels show file line numbers, not table indexes.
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
}

// Each box offers （无） with data -1, then every column by index. An unnamed column shows as "第 n
// 列", where n is the index plus 1. A mapped index with no entry leaves the box without a
// selection.
void ImportDialog::fillMapping(const ColumnMapping &mapping)
{
    m_filling = true;
    // The mapping is copied because fields hands out writable pointers, in RoleCaptions order.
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

ImportOptions ImportDialog::currentOptions() const
{
    ImportOptions options;
    const QList<int *> fields = options.mapping.fields();
    for (int role = 0; role < m_columns.size(); ++role)
        *fields.at(role) = m_columns.at(role)->currentData().isValid() ? m_columns.at(role)->currentData().toInt() : -1;
    // One amount column wins over the separate ones, as the mapping reads it.
    if (options.mapping.amount >= 0)
        options.mapping.expense = options.mapping.income = -1;
    options.sign = SignConvention(m_sign->currentData().toInt());
    options.dateOrder = DateOrder(m_dateOrder->currentData().toInt());
    // Text in yyyy-MM form gets day 01 appended. Any other text, including an empty field, gives
    // an invalid QDate.
    options.statementMonth = QDate::fromString(m_statementMonth->text().trimmed() + u"-01"_s, u"yyyy-MM-dd"_s);
    return options;
}

void ImportDialog::analyse()
{
    // Without a heading line or a card, OK is only switched off, and the row table keeps what it
    // showed.
    if (m_table.headingLine == 0 || cardId() <= 0) {
        m_ok->setEnabled(false);
        return;
    }
    const ImportOptions options = currentOptions();
    // A mapping problem clears the rows and the analysis, so OK and accept have nothing to store.
    if (const auto problem = options.mapping.problem()) {
        m_analysis = {};
        m_rows->setRowCount(0);
        m_summary->setText(*problem + u"（标题行不对时请选择另一行作为标题行）"_s);
        m_ok->setEnabled(false);
        return;
    }
    try {
        // If the engine throws, the error is shown and the previous analysis stays as it was.
        m_analysis = m_import.analyse(m_table, options, cardId());
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }

    QStringList facts;
    facts << (m_analysis.sign == SignConvention::PurchasesNegative ? u"消费为负数"_s : u"消费为正数"_s)
                + (options.sign == SignConvention::Detect ? u"（识别）"_s : QString());
    facts << (m_analysis.dayFirst ? u"日/月/年"_s : u"月/日/年"_s);
    if (m_analysis.statementMonth.isValid())
        facts << u"帐单月份 "_s + m_analysis.statementMonth.toString(u"yyyy-MM"_s);
    if (!m_analysis.cardNumber.isEmpty())
        facts << u"卡号 "_s + m_analysis.cardNumber;
    m_facts->setText(facts.join(u"；"_s));

    // A row in the card's second currency says so beside its amount.
    QHash<qint64, QString> currencyNames;
    const QList<LookupEntry> currencies = Transactions(m_app.db(), m_app.ledger).currencies(cardId());
    // Index 0 is skipped. Only amounts in later currencies of the card get a space and the
    // currency name appended.
    for (qsizetype i = 1; i < currencies.size(); ++i)
        currencyNames.insert(currencies.at(i).key.toLongLong(), u' ' + currencies.at(i).text);

    // chosenRows keeps the order of m_analysis.rows, so index r names the same row in both lists.
    const QList<ImportRow> rows = chosenRows();
    m_filling = true;
    m_rows->setRowCount(int(rows.size()));
    int counts[3] = {};
    int duplicates = 0, refused = 0, skipped = 0, left = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const ImportRow &row = rows.at(r);
        const ImportRow::Status found = m_analysis.rows.at(r).status;
        const bool readable = row.status != ImportRow::Status::Refused;
        m_rows->setItem(r, LineColumn, cell(QString::number(row.line)));
        QTableWidgetItem *status = cell(statusText(found));
        // Only rows found new or duplicate get a check box. Its state follows the status after the
        // user's choices, not the engine's verdict.
        if (found == ImportRow::Status::New || found == ImportRow::Status::Duplicate) {
            const bool on = row.status == ImportRow::Status::New;
            status->setFlags(status->flags() | Qt::ItemIsUserCheckable);
            status->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            if (found == ImportRow::Status::Duplicate)
                status->setText(on ? u"重复，仍导入"_s : u"重复，跳过"_s);
            else if (!on)
                status->setText(u"不导入"_s);
            // Ticked rows are counted by class. Unticked ones count as skipped duplicates, or as
            // not imported.
            if (on)
                ++counts[int(row.kind)];
            else if (found == ImportRow::Status::Duplicate)
                ++duplicates;
            else
                ++left;
        } else if (found == ImportRow::Status::Skipped) {
            ++skipped;
        } else {
            ++refused;
            status->setForeground(Qt::red);
        }
        m_rows->setItem(r, VerdictColumn, status);
        // The class can be changed only for readable rows that were not skipped.
        QTableWidgetItem *kind = cell(readable && found != ImportRow::Status::Skipped ? rowKindText(row.kind) : QString());
        if (readable && found != ImportRow::Status::Skipped)
            kind->setFlags(kind->flags() | Qt::ItemIsEditable);
        m_rows->setItem(r, KindColumn, kind);
        m_rows->setItem(r, DateColumn, cell(row.date.isValid() ? Dates::toDbText(row.date) : QString()));
        // Refused rows and zero amounts show an empty amount cell.
        QTableWidgetItem *amount = cell(readable && !row.amount.isZero()
                ? row.signedAmount().toString(2, true) + currencyNames.value(row.moneyType)
                : QString());
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_rows->setItem(r, AmountColumn, amount);
        m_rows->setItem(r, DescriptionColumn, cell(row.description));
        m_rows->setItem(r, RemarkColumn, cell(row.remark));
        // When the user's choice changed the status, the engine's reason for the row is shown.
        // Otherwise the reason of the chosen row is shown.
        m_rows->setItem(r, ReasonColumn, cell(found == row.status ? row.reason : m_analysis.rows.at(r).reason));
    }
    m_rows->resizeColumnsToContents();
    m_filling = false;
    const int chosen = counts[0] + counts[1] + counts[2];
    QString summary = u"导入消费 %1 条、退款 %2 条、还款 %3 条；重复（跳过）%4 条；不导入 %5 条；无法读取 %6 条；"
                      "合计行 %7 行、空行 %8 行（跳过）。"_s.arg(counts[0])
                          .arg(counts[1])
                          .arg(counts[2])
                          .arg(duplicates)
                          .arg(left)
                          .arg(refused)
                          .arg(skipped)
                          .arg(m_analysis.blankLines);
    m_summary->setText(summary);
    // OK needs at least one row that will actually be imported.
    m_ok->setEnabled(chosen > 0);
}

// By default new rows are imported and duplicates are not, while refused and skipped rows pass
// through untouched. For example, a ticked duplicate becomes New, and an unticked new row becomes
// Skipped with reason 未勾选.
QList<ImportRow> ImportDialog::chosenRows() const
{
    QList<ImportRow> rows = m_analysis.rows;
    for (ImportRow &row : rows) {
        if (row.status == ImportRow::Status::Refused || row.status == ImportRow::Status::Skipped)
            continue;
        if (m_kinds.contains(row.line))
            row.kind = m_kinds.value(row.line);
        const bool included = m_included.value(row.line, row.status == ImportRow::Status::New);
        if (!included) {
            if (row.status == ImportRow::Status::New)
                row.reason = u"未勾选"_s;
            row.status = row.status == ImportRow::Status::Duplicate ? ImportRow::Status::Duplicate
                                                                    : ImportRow::Status::Skipped;
        } else {
            row.status = ImportRow::Status::New;
        }
    }
    return rows;
}

void ImportDialog::accept()
{
    if (m_analysis.rows.isEmpty())
        return;
    const QList<ImportRow> rows = chosenRows();
    QProgressDialog progress(u"正在导入..."_s, u"取消"_s, 0, int(rows.size()), this);
    progress.setWindowTitle(Caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    try {
        // Returning false from the progress callback asks the store to stop. After a cancel, the
        // user is told that no record was imported.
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
    // The format is saved only after a successful store. It keeps the heading line, the headings,
    // the mapping with one amount column winning over the separate ones, the sign and the date
    // order.
    const ImportOptions options = currentOptions();
    const QString name = m_format->currentText().trimmed();
    if (!name.isEmpty()) {
        ImportFormats(m_app.paths.layoutFolder())
            .save({ .name = name, .headingLine = m_table.headingLine, .headings = m_table.headings,
                .mapping = options.mapping, .sign = options.sign, .dateOrder = options.dateOrder });
    }
    MessageService::information(this,
        u"已导入消费 %1 条、退款 %2 条、还款 %3 条，跳过重复记录 %4 条，无法读取 %5 条。"_s.arg(m_result.purchases)
            .arg(m_result.refunds)
            .arg(m_result.repayments)
            .arg(m_result.duplicates)
            .arg(m_result.refused));
    // The base accept closes the dialog only after storing and saving have both finished.
    QDialog::accept();
}
