#pragma once

#include "ledger/ledger.h"

#include <QDialog>

#include <atomic>
#include <exception>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QThread;
struct AppContext;

// "以下帐单需要生成": the statements the scan found missing, built on "现在生成".
class PendingBillsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingBillsDialog)

public:
    // exec() result when building failed (the error was shown): the statement run ends there.
    static constexpr int Failed = 2;

    PendingBillsDialog(AppContext &context, const QList<PendingBill> &bills, QWidget *parent = nullptr);
    ~PendingBillsDialog() override;

    QTableView *table() const { return m_table; }
    bool isBuilding() const { return m_thread != nullptr; }

    // While building, closing the dialog asks to stop after the statement in hand.
    void reject() override;

Q_SIGNALS:
    void progressed(int done, int total);

private:
    void onGenerateClicked();
    void onBuildFinished();
    void stopBuilding();

    AppContext &m_context;
    QList<PendingBill> m_bills;
    QTableView *m_table = nullptr;
    QLabel *m_busyLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_later = nullptr;
    QThread *m_thread = nullptr;
    std::atomic_bool m_stop = false;
    std::exception_ptr m_failure;
    QList<qint64> m_changedCards;
    QStringList m_skipped;
};

// "帐单提醒": the statements issued today, with their total.
class StatementReminderDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementReminderDialog)

public:
    static inline const QString NothingDueMessage = QStringLiteral("今天没有到帐单日的信用卡");

    StatementReminderDialog(AppContext &context, const QList<StatementDayReminder> &rows, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QString footerText() const;

private:
    QTableWidget *m_table = nullptr;
    QLabel *m_footer = nullptr;
};

// "近日提醒": the unpaid statements overdue or due soon, with what they still owe.
class PaymentReminderDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentReminderDialog)

public:
    static inline const QString NothingDueMessage = QStringLiteral("近期没有需要还款的信用卡帐单");

    PaymentReminderDialog(AppContext &context, const QList<PaymentReminder> &rows, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};
