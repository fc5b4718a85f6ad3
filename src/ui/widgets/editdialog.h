#pragma once

#include "store/money.h"

#include <QDialog>

#include <functional>
#include <optional>

struct AppContext;
class DateBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

// The base of every edit dialog: captioned fields laid out in one or more columns, a red "*" beside
// required ones, Enter moving to the next field, and "确定(&O)" / "取消(&C)". OK runs validate() and
// then save(); a refused check or a failing save shows its message and keeps the dialog open with
// everything the user typed.
//
//     BankDialog::BankDialog(AppContext &app, QWidget *parent) : EditDialog(app, u"银行信息"_s, parent)
//     {
//         m_name = addTextField(u"银行名称"_s, 120);
//     }
//     bool BankDialog::validate() { return !m_name->text().isEmpty() || refuse(m_name, u"…"_s); }
//     void BankDialog::save() { … store … }
class EditDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditDialog)

public:
    EditDialog(AppContext &app, const QString &caption, QWidget *parent = nullptr);

    AppContext &app() const { return m_app; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Fields flow left to right in this many columns, then down (default 1). Call before adding.
    void setFieldColumns(int columns);
    // Adds a captioned field; `trailing` (a "…" button, a note) sits right of it; `span` columns wide.
    QWidget *addField(
        const QString &caption, QWidget *field, bool required = false, QWidget *trailing = nullptr, int span = 1);
    // A one-line text field holding at most `maxLength` characters (its column's width).
    QLineEdit *addTextField(const QString &caption, int maxLength, bool required = false, int span = 1);
    DateBox *addDateField(const QString &caption, bool required = false);
    // A right-aligned field taking an amount of up to four decimals.
    QLineEdit *addAmountField(const QString &caption, bool required = false, QWidget *trailing = nullptr);
    // A right-aligned number field (not yet added) holding what `pattern` matches. Digits, signs and
    // points it cannot hold are kept as typed, and OK refuses them with `refusal`: a field that
    // dropped them would store another number than the one typed ("12.5" as 125).
    QLineEdit *makeNumberField(const QString &pattern, const QString &refusal);
    // An amount as such a field shows it: cents always, a third or fourth decimal only when present.
    static QString amountText(const std::optional<Money> &amount);
    // The amount typed, or nothing when the field is empty or holds no amount.
    static std::optional<Money> amountOf(const QLineEdit *field);
    // The small "…" button beside a field, with its hint.
    QToolButton *makeMoreButton(const QString &hint, std::function<void()> run);

    void accept() override;

protected:
    // Runs the checks in order; the first failing one calls refuse() and returns false.
    virtual bool validate() { return true; }
    // Stores the entry. Throws on failure (DatabaseError and the like); the dialog then stays open.
    virtual void save() = 0;
    // Shows `message` (information box, OK), puts the cursor in `field` and returns false.
    bool refuse(QWidget *field, const QString &message);
    // True when the date field is empty or holds a date; typed text that is no date would otherwise
    // be stored as an empty date, so it is refused naming the field by `caption`.
    bool checkDateText(DateBox *field, const QString &caption);

    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_app;
    QGridLayout *m_fields = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_lastField = nullptr;
    QList<std::pair<QLineEdit *, QString>> m_numberFields; // with the message refusing what they cannot hold
    int m_columns = 1;
    int m_nextCell = 0;
};
