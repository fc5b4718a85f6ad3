#pragma once

#include "pos/posterminals.h"
#include "widgets/editdialog.h"
#include "widgets/listwindow.h"

class DropDownPicker;
class QLineEdit;
class QToolButton;

// The grid of the merchant industries, shared by the industry list and the industry picker.
GridDefinition industryGrid(const QString &screenName);

// "POS机管理": the POS terminals with their industry, rate and cap; add, edit, delete (only while
// no transaction names it), retire and reactivate.
class PosTerminalListDialog final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosTerminalListDialog)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_PosManage");

    explicit PosTerminalListDialog(AppContext &app, QWidget *parent = nullptr);

    void onAddClicked();
    void onEditClicked();
    void onDeleteClicked();
    // 停用 (true) or 启用 (false) the current terminal.
    void onRetireClicked(bool retired);

private:
    // Opens the terminal dialog; after OK the list shows the stored terminal as the current one.
    void openEntry(const PosTerminalRecord &terminal);
};

// "POS机信息编辑": one terminal. The industry comes from the drop-down picker on "行业MCCID"; the
// rate is entered in percent, as the industries list it, and stored as a fraction.
class PosTerminalDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosTerminalDialog)

public:
    PosTerminalDialog(AppContext &app, const PosTerminalRecord &terminal, QWidget *parent = nullptr);

    qint64 posId() const { return m_terminal.posId; }
    // The terminal as the fields hold it now (an unreadable rate or cap as empty).
    PosTerminalRecord currentTerminal() const;

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *mccIdField() const { return m_mccId; }
    QLineEdit *tradeNameField() const { return m_tradeName; }
    QLineEdit *rateField() const { return m_rate; }
    QLineEdit *topCostField() const { return m_topCost; }
    QLineEdit *remarkField() const { return m_remark; }
    QToolButton *industryButton() const { return m_industryButton; }
    // Created on first use.
    DropDownPicker *industryPicker();
    // Drops the picker down under "行业MCCID" on the terminal's industry.
    void showIndustryPicker();

    // Copies the industry into the terminal's fields, as a double click in the picker does.
    void applyIndustry(qint64 tradeId);

protected:
    bool validate() override;
    void save() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onMccIdTyped();
    void showTerminal(const PosTerminalRecord &terminal);
    QWidget *fieldOf(PosTerminalField field) const;

    PosTerminalRecord m_terminal;
    QString m_shownIndustryCode; // the code of the industry the fields show
    QLineEdit *m_name = nullptr;
    QLineEdit *m_mccId = nullptr;
    QLineEdit *m_tradeName = nullptr;
    QLineEdit *m_rate = nullptr;
    QLineEdit *m_topCost = nullptr;
    QLineEdit *m_remark = nullptr;
    QToolButton *m_industryButton = nullptr;
    DropDownPicker *m_picker = nullptr;
};

// "POS行业查询": the merchant industries, read only. Opening it stores every zero cap as no cap.
class PosIndustryListDialog final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosIndustryListDialog)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_PosTrade");

    explicit PosIndustryListDialog(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return m_search; }

private:
    QLineEdit *m_search = nullptr;
};
