#pragma once

#include "cards/cardaccounts.h"
#include "widgets/listwindow.h"

class QAction;
class QLineEdit;

// "帐户管理": the credit cards, with the search bar, the show-all toggle for closed cards, the card
// dialog, delete, close and reopen, and the printed "帐户列表". It reloads itself, keeping the
// current card, whenever the ledger engine stores new figures for a card.
class CardListWindow final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardListWindow)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_AccountManage");

    explicit CardListWindow(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *cardNameSearch() const { return m_cardName; }
    QLineEdit *cardNoSearch() const { return m_cardNo; }
    QLineEdit *ownerSearch() const { return m_owner; }
    QAction *showAllCommand() const { return m_showAll; }
    QAction *closeCardCommand() const { return m_closeCard; }
    QAction *reopenCardCommand() const { return m_reopenCard; }

    // Runs the list again with the current search texts and show-all state.
    void search();
    // Re-reads the list keeping the current card selected.
    void reloadKeepingCard();

    static ReportLayout printLayout();

private:
    void onAdd();
    void onEdit();
    void onDelete();
    void onShowAll();
    void onCloseCard();
    void onReopenCard();
    // Opens the card dialog; after OK the list shows the stored card as the current one.
    void editCard(const CardRecord &card);
    qint64 currentCardId() const;
    void scheduleReload();

    CardAccounts m_cards;
    QLineEdit *m_cardName = nullptr;
    QLineEdit *m_cardNo = nullptr;
    QLineEdit *m_owner = nullptr;
    QAction *m_showAll = nullptr;
    QAction *m_closeCard = nullptr;
    QAction *m_reopenCard = nullptr;
    bool m_showClosed = false;
    bool m_reloadScheduled = false;
};
