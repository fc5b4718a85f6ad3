#pragma once

#include "overview/cardoverview.h"

#include <QWidget>

struct AppContext;
class OverviewFilter;
class OverviewModel;
class QAction;
class QComboBox;
class QLabel;
class QListView;
class QStackedWidget;
class QTableView;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;

// "卡片总览": every open card at one look, as a dense table or as tiles, with the holder and bank
// filters, the totals line and "今日最佳刷卡". It reads itself again whenever the ledger engine
// stores new figures for a card.
class OverviewWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverviewWindow)

public:
    static inline const QString Caption = QStringLiteral("卡片总览");
    static inline const QString ScreenName = QStringLiteral("Fm_CardOverview");
    static inline const QString EmptyHint = QStringLiteral(
            "还没有登记信用卡。请打开<a href=\"cardAccounts\">帐户管理</a>（菜单“信用卡管理 › 帐户管理”），"
            "点击“添加”登记第一张卡；登记后，卡片的欠款、还款日和可用额度会显示在这里。");

    explicit OverviewWindow(AppContext &app, QWidget *parent = nullptr);
    // Keeps the table's column order, widths and sorting and the panel's width for the next opening.
    ~OverviewWindow() override;

    // Reads every figure again, keeping the filters and the current card.
    void reload();
    void setTilesShown(bool tiles);
    bool tilesShown() const;

    QTableView *table() const { return m_table; }
    QListView *tiles() const { return m_tiles; }
    QTableWidget *bestCards() const { return m_best; }
    QComboBox *holderFilter() const { return m_holder; }
    QComboBox *bankFilter() const { return m_bank; }
    QLabel *totalsLine() const { return m_totals; }
    QLabel *emptyHint() const { return m_emptyHint; }
    OverviewModel *model() const { return m_model; }
    OverviewFilter *filter() const { return m_filter; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

Q_SIGNALS:
    // A card was opened by a double click (after its dialog closed).
    void cardOpened(qint64 cardId);

private:
    void buildToolBar();
    QWidget *buildFilterBar();
    QWidget *buildBestPanel();
    void fillChoices(QComboBox *box, const QStringList &values);
    // Row heights for the font, and every column at least as wide as its caption and its values.
    void fitTablesToFont();
    void widenColumnsToContents();
    void showTotals();
    void showBestCards();
    void scheduleReload();
    qint64 currentCardId() const;
    void selectCard(qint64 cardId);
    void openCard(qint64 cardId);
    // Double click: the card's statements, or its card dialog where no statement window can open.
    void openStatements(qint64 cardId);
    void onSetTarget();

    AppContext &m_app;
    CardOverview m_overview;
    QList<CardOverviewRow> m_rows;
    OverviewModel *m_model = nullptr;
    OverviewFilter *m_filter = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_tableMode = nullptr;
    QAction *m_tileMode = nullptr;
    QComboBox *m_holder = nullptr;
    QComboBox *m_bank = nullptr;
    QLabel *m_today = nullptr;
    QStackedWidget *m_views = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_tiles = nullptr;
    QTableWidget *m_best = nullptr;
    QLabel *m_bestCaption = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_emptyHint = nullptr;
    bool m_reloadScheduled = false;
    bool m_followsActivation = false;
    QTimer *m_nextDay = nullptr;
    QSplitter *m_splitter = nullptr;
};
