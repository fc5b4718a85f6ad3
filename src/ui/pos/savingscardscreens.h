#pragma once

#include "pos/savingscards.h"
#include "widgets/editdialog.h"
#include "widgets/listwindow.h"

#include <optional>

class DataGrid;
class QComboBox;
class QLineEdit;
class QPushButton;

// "储蓄卡管理": the savings cards on top and, below, the POS terminals bound to the current card
// ("绑定POS机"), bound through the terminal picker and removed at once.
class SavingsCardWindow final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavingsCardWindow)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_SavingsCard");

    explicit SavingsCardWindow(AppContext &app, QWidget *parent = nullptr);

    DataGrid *bindingGrid() const { return m_bindings; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *removeButton() const { return m_remove; }

    void onAdd();
    void onEdit();
    void onDelete();
    void onChooseTerminal();
    void onRemoveBinding();
    // Lists the terminals bound to the current card (none while the card list is empty).
    void reloadBindings();

private:
    void openEntry(const SavingsCardRecord &card);

    SavingsCards m_cards;
    DataGrid *m_bindings = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_remove = nullptr;
};

// "储蓄卡编辑": one savings card with its bank chosen from the bank list.
class SavingsCardDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavingsCardDialog)

public:
    SavingsCardDialog(AppContext &app, const SavingsCardRecord &card, QWidget *parent = nullptr);

    qint64 cardId() const { return m_card.cardId; }
    SavingsCardRecord currentCard() const;

    QLineEdit *cardNoField() const { return m_cardNo; }
    QLineEdit *ownerField() const { return m_owner; }
    QComboBox *bankField() const { return m_bank; }
    QLineEdit *remarkField() const { return m_remark; }

protected:
    void save() override;

private:
    SavingsCardRecord m_card;
    QLineEdit *m_cardNo = nullptr;
    QLineEdit *m_owner = nullptr;
    QComboBox *m_bank = nullptr;
    QLineEdit *m_remark = nullptr;
};

// "选择POS机": the terminals not yet bound to one savings card. "选择" (or a double click) binds
// the current terminal and closes; "取消" closes without change.
class PosTerminalPicker final : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PosTerminalPicker)

public:
    PosTerminalPicker(AppContext &app, qint64 savingsCardId, QWidget *parent = nullptr);

    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The binding made, nothing when the picker closed without one.
    std::optional<qint64> bindingId() const { return m_bindingId; }

    void onChooseClicked();

private:
    qint64 m_cardId = 0;
    QPushButton *m_choose = nullptr;
    QPushButton *m_cancel = nullptr;
    std::optional<qint64> m_bindingId;
};
