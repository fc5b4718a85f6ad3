#pragma once

#include "reports/reportlayout.h"
#include "transactions/transactionrules.h"
#include "transactions/transactions.h"
#include "widgets/listwindow.h"

class DateBox;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

// "消费明细": the transaction register. The card selector and the quick-filter bar with its date
// presets choose the rows, "查询(&S)" searches by more fields; add, change and delete go through the
// transaction service and so through the ledger engine. The register follows postings made
// elsewhere: it reloads itself, keeping the current row, when the engine changes a card's figures.
class TransactionRegister final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransactionRegister)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_Balance");

    explicit TransactionRegister(AppContext &app, QWidget *parent = nullptr);

    // The register's columns over its rows of this month.
    static GridDefinition gridDefinition();

    // Runs the list again with the quick filters and the card selector.
    void quickSearch();
    // Reads the list again as it is filtered now, keeping the current row.
    void reload();
    void applyPreset(DatePreset preset);
    // Chooses a card in the selector (0: all cards) and runs the quick search.
    void selectCard(qint64 cardId);
    void runAdvancedSearch(const AdvancedSearch &search);
    // The layout "打印(&P)" prints with: the built-in one until another is loaded.
    const ReportLayout &reportLayout() const { return m_layout; }
    // The report object the designer works on: it keeps a loaded layout until the register closes.
    ReportLayout &heldReportLayout() { return m_layout; }
    // The rows listed now, with the fields a layout prints.
    ListTable reportRows(const QStringList &fields) const;
    // "打印当前列表": the stored default layout when there is one, then the preview.
    void printCurrentList();
    // What the list shows now, for printouts and exports: its period and filter, or the search.
    QString listConditions() const;
    // The title over a printout or export: `title` with the list's conditions.
    QString listHeading(const QString &title) const;
    // Printed rows: the listed ones with the fields a layout prints, then the "合计" line.
    ListTable printedRows(const QStringList &fields) const;
    bool isSearchResult() const { return m_searchShown; }

    qint64 selectedCard() const { return m_cardId; }
    DateBox *fromField() const { return m_from; }
    DateBox *toField() const { return m_to; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *ownerField() const { return m_owner; }
    QToolButton *cardSelector() const { return m_cardButton; }
    QToolButton *presetButton() const { return m_presetButton; }
    QAction *addAction() const { return m_add; }
    QAction *editAction() const { return m_edit; }
    QAction *deleteAction() const { return m_delete; }
    QAction *searchAction() const { return m_search; }
    QAction *categoriesAction() const { return m_categories; }
    QAction *entryOrderAction() const { return m_entryOrder; }
    QAction *importAction() const { return m_import; }
    QAction *printAction() const { return m_print; }
    QAction *printListAction() const { return m_printList; }
    QAction *designAction() const { return m_design; }

private:
    void onAdd();
    void onEdit();
    void onDelete();
    void onSearch();
    void onCategories();
    // Makes the last row dated today or before current, in the date order.
    void showToday();
    void showEntryOrder();
    void onDesign();
    void buildCardSelector();
    void buildFilterBar();
    void edit(const TransactionRecord &record);
    void preview(const ReportLayout &layout);
    void scheduleReload();
    void showRows(const ListQuery &query);
    void setSearchShown(bool shown);
    void sumsAfterPaint();
    RegisterFilter quickFilter() const;

    Transactions m_transactions;
    ReportLayout m_layout;
    qint64 m_cardId = 0;
    AdvancedSearch m_lastSearch;
    DateBox *m_from = nullptr;
    DateBox *m_to = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_owner = nullptr;
    QToolButton *m_cardButton = nullptr;
    QMenu *m_cardMenu = nullptr;
    QToolButton *m_presetButton = nullptr;
    QAction *m_add = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_search = nullptr;
    QAction *m_categories = nullptr;
    QAction *m_entryOrder = nullptr;
    QAction *m_import = nullptr;
    QAction *m_print = nullptr;
    QAction *m_printList = nullptr;
    QAction *m_design = nullptr;
    bool m_reloadScheduled = false;
    bool m_searchShown = false; // the rows are "查询(&S)"'s until the quick filters run again
};
