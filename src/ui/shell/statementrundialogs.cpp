/*
 * Holds the three dialogs of the statement run. PendingBillsDialog lists the missing statements
 * through a model that builds rows only when shown. On "现在生成" it hands the database location and
 * its own copy of the list to a QThread running StartupTasks::buildPendingBillsApart. The worker
 * posts throttled progress through the progressed signal and checks an atomic stop flag after each
 * statement. onBuildFinished then joins the thread, announces changed cards, reports a failure or
 * the skipped cards, and closes. The two reminder dialogs fill a QTableWidget once in their
 * constructors. All three share the table setup, column sizing and width helpers.
 */
#include "statementrundialogs.h"

#include "shell/appcontext.h"
#include "shell/startuptasks.h"
#include "store/dates.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QScreen>
#include <QTableWidget>
#include <QThread>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void setUpTable(QTableView *table)
{
    table->setObjectName(u"grid"_s);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    // Rows as high as the lists' rows, not the style's roomier default.
    table->verticalHeader()->setMinimumSectionSize(0);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A row is the font's height plus 6 px; a 17 px font gives 23 px rows.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
}

QTableWidget *makeTable(QWidget *parent, const QStringList &headers, int rows)
{
    // The rows are created up front, so setCell can fill them by index.
    auto *table = new QTableWidget(rows, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    setUpTable(table);
    return table;
}

void setCell(QTableWidget *table, int row, int column, const QString &text,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment);
    // The table takes ownership of the item.
    table->setItem(row, column, item);
}

constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignCenter;

// The one command of a reminder: "关闭(&C)".
QHBoxLayout *closeRow(QDialog *dialog)
{
    auto *close = new QPushButton(u"关闭(&C)"_s, dialog);
    close->setObjectName(u"closeButton"_s);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    // The one command has the focus, so Enter closes the reminder.
    close->setFocus();
    return row;
}

void finishTable(QTableView *table)
{
    // Each column except the last gets 16 px of padding after fitting its contents; the last
    // column stretches to fill what is left. A model with no columns skips the loop.
    table->resizeColumnsToContents();
    for (int column = 0; column < table->model()->columnCount() - 1; ++column)
        table->setColumnWidth(column, table->columnWidth(column) + 16);
}

// The dialog width that shows every column of the table whole.
int widthFor(const QTableView *table)
{
    // Both frame edges, the scroll bar's width and a 40 px margin come before the columns; a 1 px
    // frame and a 17 px bar start the sum at 59.
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width() + 40;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        width += table->columnWidth(column);
    return width;
}

// The pending statements as the table reads them: a row is made only when it is shown, so a list
// of a hundred thousand statements costs little more than the list itself.
class PendingBillsModel final : public QAbstractTableModel
{
public:
    // The model keeps its own list and never writes to it, so the rows stay as they were at
    // construction.
    PendingBillsModel(const QList<PendingBill> &bills, QObject *parent) : QAbstractTableModel(parent), m_bills(bills) {}

    // A valid parent gets no rows, which keeps the model a flat table.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_bills.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(Headers.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const PendingBill &bill = m_bills.at(index.row());
        if (role == Qt::TextAlignmentRole) {
            // Account name and card number read left to right; the numbers are centred.
            const Qt::Alignment alignment = index.column() == 1 || index.column() == 2 ? Qt::AlignLeft | Qt::AlignVCenter
                                                                                      : Centre;
            return int(alignment);
        }
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            // The serial number comes from the row's position, counting from 1.
            return QString::number(index.row() + 1);
        case 1:
            return bill.cardName;
        case 2:
            return bill.cardNo;
        case 3:
            return QString::number(bill.billYear);
        default:
            // Column 4, the statement month.
            return QString::number(bill.billMonth);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return Headers.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    static inline const QStringList Headers{u"序号"_s, u"帐户名称"_s, u"卡号"_s, u"帐单年份"_s, u"帐单月份"_s};
    QList<PendingBill> m_bills;
};

// Column widths from the first rows: measuring every row of a long list would hold the window.
constexpr int MeasuredRows = 200;
// At most one progress post every 50 ms, about twenty a second, besides the final one.
constexpr int ProgressIntervalMs = 50;

} // namespace

PendingBillsDialog::PendingBillsDialog(AppContext &context, const QList<PendingBill> &bills, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_bills(bills)
{
    setObjectName(u"pendingBillsDialog"_s);
    setWindowTitle(u"以下帐单需要生成"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplyFontSize(this, context.settings);

    m_table = new QTableView(this);
    m_table->setModel(new PendingBillsModel(bills, m_table));
    setUpTable(m_table);
    // Makes finishTable's resizeColumnsToContents() measure only the first MeasuredRows rows.
    m_table->horizontalHeader()->setResizeContentsPrecision(MeasuredRows);
    finishTable(m_table);

    m_busyLabel = new QLabel(u"正在生成，请稍候..."_s, this);
    m_busyLabel->setObjectName(u"busyLabel"_s);
    m_busyLabel->setStyleSheet(u"color: blue;"_s);
    m_busyLabel->hide();
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"progress"_s);
    // The bar's maximum is set again from the worker's reported total once building starts.
    m_progress->setRange(0, int(bills.size()));
    m_progress->setValue(0);
    m_progress->hide();

    m_generate = new QPushButton(u"现在生成"_s, this);
    m_generate->setObjectName(u"generateButton"_s);
    m_generate->setDefault(true);
    // The default button has the focus, so Enter starts building.
    m_generate->setFocus();
    m_later = new QPushButton(u"以后再说"_s, this);
    m_later->setObjectName(u"laterButton"_s);
    connect(m_generate, &QPushButton::clicked, this, &PendingBillsDialog::onGenerateClicked);
    connect(m_later, &QPushButton::clicked, this, &PendingBillsDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_busyLabel);
    buttons->addWidget(m_progress, 1);
    buttons->addStretch();
    buttons->addWidget(m_generate);
    buttons->addWidget(m_later);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    // About twenty rows at once, as far as the screen allows.
    const int rowsShown = qMin(20, qMax(8, int(bills.size())));
    const int height = m_table->horizontalHeader()->sizeHint().height()
            + rowsShown * m_table->verticalHeader()->defaultSectionSize() + 2 * m_table->frameWidth() + 70;
    // The height is capped 80 px below the screen's free height; with no screen, the computed
    // height is used as it is.
    const int available = screen() ? screen()->availableGeometry().height() - 80 : height;
    resize(qMax(560, widthFor(m_table)), qMin(height, available));
}

PendingBillsDialog::~PendingBillsDialog()
{
    // The worker's lambda uses this object and writes its members, so it must be stopped and
    // joined before they go. It ends after the statement in hand.
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
        delete m_thread;
    }
}

// The statements are built on a thread and connection of their own: the window keeps answering,
// and "取消" stops after the statement in hand.
void PendingBillsDialog::onGenerateClicked()
{
    // A second click while a build runs does nothing.
    if (m_thread)
        return;
    m_busyLabel->show();
    m_progress->show();
    m_generate->setEnabled(false);
    m_later->setText(u"取消"_s);
    m_stop = false;
    // The worker emits from its own thread, so the handler runs queued on the bar's thread, where
    // widgets may be touched.
    connect(this, &PendingBillsDialog::progressed, m_progress, [this](int done, int total) {
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    });
    // The worker gets the database location and its own copy of the bills, not the window's
    // connection or list.
    m_thread = QThread::create([this, where = m_context.db().location(),
                                bills = m_bills] {
        // A few posts a second move the bar; one per statement would flood the window's thread.
        QElapsedTimer sincePosted;
        try {
            // Returning false from the callback once m_stop is set is how "取消" ends the run.
            // m_skipped and m_changedCards are written here and read only in onBuildFinished,
            // after the thread has finished.
            m_skipped = StartupTasks::buildPendingBillsApart(where, bills, [&](int done, int total) {
                // Posts on the first call, on the last call, and otherwise when 50 ms have passed;
                // 1000 statements at 1 ms each make about 20 posts instead of 1000.
                if (done == total || !sincePosted.isValid() || sincePosted.hasExpired(ProgressIntervalMs)) {
                    sincePosted.start();
                    Q_EMIT progressed(done, total);
                }
                return !m_stop.load();
            }, m_changedCards);
        } catch (const std::exception &) {
            // The exception is kept so the window's thread can show it after the thread ends.
            m_failure = std::current_exception();
        }
    });
    // finished comes from the worker thread; delivered to this object, onBuildFinished runs on the
    // window's thread.
    connect(m_thread, &QThread::finished, this, &PendingBillsDialog::onBuildFinished);
    m_thread->start();
}

void PendingBillsDialog::onBuildFinished()
{
    // Waiting makes sure the thread has fully ended before it is deleted. Clearing m_thread makes
    // isBuilding() false and lets reject() close normally again.
    m_thread->wait();
    delete std::exchange(m_thread, nullptr);
    // The window's lists and cards reload as after any change of these cards' figures.
    for (const qint64 cardId : std::as_const(m_changedCards))
        Q_EMIT m_context.ledger.cardFiguresChanged(cardId);
    m_busyLabel->hide();
    m_progress->hide();
    if (m_failure) {
        try {
            // Rethrowing recovers the std::exception so its message can be shown. done(Failed)
            // then returns 2 from exec(), which ends the statement run.
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        } catch (const std::exception &failure) {
            MessageService::showError(this, failure);
        }
        done(Failed);
        return;
    }
    // The cards the run had to leave out, each with its reason; the others are built.
    if (!m_skipped.isEmpty())
        MessageService::error(this, m_skipped.join(u'\n'));
    accept();
}

void PendingBillsDialog::stopBuilding()
{
    m_stop = true;
    // Disabling the button keeps a second press from repeating the stop. The worker sees the flag
    // at its next callback.
    m_later->setEnabled(false);
    m_busyLabel->setText(u"正在停止，当前帐单生成后结束..."_s);
}

void PendingBillsDialog::reject()
{
    // Esc, the close box and the "以后再说"/"取消" button all arrive here; during a build they only ask
    // to stop.
    if (m_thread) {
        stopBuilding();
        return;
    }
    QDialog::reject();
}

StatementReminderDialog::StatementReminderDialog(AppContext &context, const QList<StatementDayReminder> &rows,
                                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"statementReminderDialog"_s);
    setWindowTitle(u"帐单提醒"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplyFontSize(this, context.settings);

    m_table = makeTable(this, {u"序号"_s, u"帐户名称"_s, u"帐单日"_s, u"帐单金额"_s, u"刷卡次数"_s, u"到期还款日"_s},
                        int(rows.size()));
    // The footer's total adds money1 over every row.
    Money total;
    for (int row = 0; row < rows.size(); ++row) {
        const StatementDayReminder &bill = rows[row];
        setCell(m_table, row, 0, QString::number(row + 1), Centre);
        setCell(m_table, row, 1, bill.cardName);
        setCell(m_table, row, 2, Dates::toDisplayText(bill.billDate), Centre);
        setCell(m_table, row, 3, bill.money1.toString(2, true), Right);
        setCell(m_table, row, 4, QString::number(bill.times), Right);
        setCell(m_table, row, 5, Dates::toDisplayText(bill.payDate), Centre);
        total += bill.money1;
    }
    finishTable(m_table);

    m_footer = new QLabel(u"帐单金额合计：%1"_s.arg(total.toString(2, true)), this);
    m_footer->setObjectName(u"footer"_s);
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_footer->setStyleSheet(u"background: #F0F0F0; border: 1px solid #C8CED6; padding: 3px 6px; font-weight: bold;"_s);

    auto *layout = new QVBoxLayout(this);
    // No spacing, so the footer sits flush under the table like a summary row.
    layout->setSpacing(0);
    layout->addWidget(m_table);
    layout->addWidget(m_footer);
    layout->addSpacing(8);
    layout->addLayout(closeRow(this));

    // Width is at least 600 px, or whatever shows every column whole.
    resize(qMax(600, widthFor(m_table)), 340);
}

QString StatementReminderDialog::footerText() const
{
    return m_footer->text();
}

PaymentReminderDialog::PaymentReminderDialog(AppContext &context, const QList<PaymentReminder> &rows,
                                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"paymentReminderDialog"_s);
    setWindowTitle(u"近日提醒"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplyFontSize(this, context.settings);

    m_table = makeTable(this, {u"序号"_s, u"提醒类型"_s, u"提醒标题"_s}, int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        setCell(m_table, row, 0, QString::number(row + 1), Centre);
        setCell(m_table, row, 1, rows[row].alertType);
        setCell(m_table, row, 2, rows[row].alertTitle);
        // A negative daysToPay marks an overdue payment: every column but the serial number turns
        // dark red.
        if (rows[row].daysToPay < 0) {
            for (int column = 1; column < m_table->columnCount(); ++column)
                m_table->item(row, column)->setForeground(QColor(192, 0, 0));
        }
    }
    finishTable(m_table);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(closeRow(this));

    resize(qMax(620, widthFor(m_table)), 320);
}
