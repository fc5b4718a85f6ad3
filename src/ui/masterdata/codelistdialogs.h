#pragma once

#include "masterdata/codelists.h"
#include "widgets/editdialog.h"
#include "widgets/listwindow.h"

#include <QList>

class QLineEdit;

// The modal lists of the small code tables (banks, currencies, card swipers): add, edit and delete
// rows of one table through a one- or two-field dialog.
class CodeListDialog : public ListDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeListDialog)

public:
    struct Texts
    {
        QString caption; // the list window
        QString screenName; // names its layout file
        QString entryCaption; // the edit dialog
        QList<int> gridWidths; // of the listed columns
        bool doubleClickEdits = true;
    };

    CodeListDialog(AppContext &app, const CodeList &codes, Texts texts, QWidget *parent = nullptr);

    void onAddClicked();
    void onEditClicked();
    void onDeleteClicked();

private:
    // Opens the entry dialog on a row (0: a new one) and lists the stored row.
    void openEntry(qint64 key);

    const CodeList &m_codes;
    Texts m_texts;
};

// "银行机构": BankInfo.
class BankListDialog final : public CodeListDialog
{
    Q_OBJECT
public:
    explicit BankListDialog(AppContext &app, QWidget *parent = nullptr);
};

// "币种维护": MoneyType.
class CurrencyListDialog final : public CodeListDialog
{
    Q_OBJECT
public:
    explicit CurrencyListDialog(AppContext &app, QWidget *parent = nullptr);
};

// "刷卡人管理": SwingCardMan.
class SwiperListDialog final : public CodeListDialog
{
    Q_OBJECT
public:
    explicit SwiperListDialog(AppContext &app, QWidget *parent = nullptr);
};

// The edit dialog of one code-list row. OK stores the row as entered.
class CodeEntryDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeEntryDialog)

public:
    CodeEntryDialog(AppContext &app, const CodeList &codes, const QString &caption, qint64 key,
        QWidget *parent = nullptr);

    QLineEdit *field(int index) const { return m_fields.at(index); }
    // The stored row's key (0 until a new row is stored).
    qint64 key() const { return m_key; }

protected:
    bool validate() override;
    void save() override;

private:
    QStringList values() const;

    const CodeList &m_codes;
    qint64 m_key = 0;
    QList<QLineEdit *> m_fields;
};
