#pragma once

#include "ledger/ledger.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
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

    QTableWidget *table() const { return m_table; }

private:
    void onGenerateClicked();

    AppContext &m_context;
    QList<PendingBill> m_bills;
    QTableWidget *m_table = nullptr;
    QLabel *m_busyLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_later = nullptr;
};

// "帐单提醒": the statements issued today, with their total.
class StatementReminderDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementReminderDialog)

public:
    StatementReminderDialog(AppContext &context, const QList<StatementDayReminder> &rows, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QString footerText() const;

private:
    QTableWidget *m_table = nullptr;
    QLabel *m_footer = nullptr;
};

// "近日提醒": the unpaid statements whose payment day is near.
class PaymentReminderDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentReminderDialog)

public:
    PaymentReminderDialog(AppContext &context, const QList<PaymentReminder> &rows, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};
