#pragma once

#include "statements/statementbook.h"
#include "widgets/listwindow.h"

class QComboBox;
class QPushButton;
class QTabWidget;

// "帐单管理": one card's statements, newest first, with the repayments and the installment
// schedule of the selected statement below. Rebuild, refresh, statement installment and the detail
// work on the selected statement; every change goes through the core and the ledger engine.
class StatementWindow final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementWindow)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_BillInfo");

    explicit StatementWindow(AppContext &app, QWidget *parent = nullptr);

    // Selects the card in the card selector and lists its statements; false when the selector
    // does not hold it (a closed card).
    bool showCard(qint64 cardId);
    qint64 currentCardId() const;
    qint64 currentBillId() const;

    QComboBox *cardSelector() const { return m_cardSelector; }
    QPushButton *pickCardButton() const { return m_pickCard; }
    QTabWidget *lowerTabs() const { return m_tabs; }
    ListWindow *repaymentList() const { return m_repayments; }
    ListWindow *scheduleList() const { return m_schedule; }
    QAction *rebuildCommand() const { return m_rebuild; }
    QAction *installmentCommand() const { return m_installment; }
    QAction *removeInstallmentCommand() const { return m_removeInstallment; }
    QAction *detailCommand() const { return m_detail; }
    QAction *addRepaymentCommand() const { return m_addRepayment; }
    QAction *payScheduleCommand() const { return m_paySchedule; }

    // Reloads the statement list keeping the selected statement, and with it the lower lists.
    void reloadStatements();
    void reloadLowerLists();

private:
    void fillCardSelector();
    void onCardChanged();
    void onPickCard();
    void onRebuild();
    void onInstallment();
    void onRemoveInstallment();
    void onDetail();
    void onAddRepayment();
    void onEditRepayment();
    void onDeleteRepayment();
    void onPaySchedule();
    void editRepayment(const RepaymentRecord &repayment);

    StatementBook m_book;
    QComboBox *m_cardSelector = nullptr;
    QPushButton *m_pickCard = nullptr;
    QTabWidget *m_tabs = nullptr;
    ListWindow *m_repayments = nullptr;
    ListWindow *m_schedule = nullptr;
    QAction *m_rebuild = nullptr;
    QAction *m_installment = nullptr;
    QAction *m_removeInstallment = nullptr;
    QAction *m_detail = nullptr;
    QAction *m_addRepayment = nullptr;
    QAction *m_paySchedule = nullptr;
    bool m_reloadScheduled = false;
};
