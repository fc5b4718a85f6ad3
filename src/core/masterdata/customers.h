#pragma once

#include "reports/listquery.h"
#include "store/database.h"
#include "store/money.h"
#include "store/recordmap.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// One CustomerInfo row: a card holder with the card data kept about them.
struct CustomerRecord
{
    qint64 customerId = 0; // 0 until stored

    // Edited in the holder dialog.
    QString customerName;
    QString sex;
    QString idCard;
    QDate idCardExpirationDate;
    QDate birthDay;
    QString residentialAddress;
    QString mobilePhone;
    QString homeAddress;
    QString homePhone;
    QString corpName;
    QString corpAddress;
    QString corpPhone;
    QString contactMan1;
    QString contactMan1Phone;
    QString contactMan2;
    QString contactMan2Phone;
    QString email;
    QString qq;
    QString introducer;
    QString operatorName;
    QString remark;

    // Card data: shown and copied by the holder picker, edited by no screen.
    QString bankName;
    QString cardNo;
    QString cardVerificationCode;
    QString queryPass;
    QString chargePass;
    QDate cardDate;
    QDate cardExpirationDate;
    std::optional<int> billDate;
    std::optional<int> payDate;
    QString repaymentAccount;
    std::optional<Money> amountOfCard;
    std::optional<Money> theTemporaryLimit;

    bool isNew() const { return customerId == 0; }
};

// The non-visual half of the holder screens: list and picker searches, the dialog's save with its
// one check, delete, and the birth date read from an identity card number.
class Customers
{
public:
    static inline const QString EmptyNameMessage = QStringLiteral("姓名不能为空,请输入!");
    static inline const QString DeleteQuestion = QStringLiteral("您确认要删除当前记录吗");
    // Widths of the CustomerInfo columns not covered by the shared ones.
    static constexpr int SexLength = 2;
    static constexpr int PhoneLength = 30;
    static constexpr int ResidentialAddressLength = 120;

    explicit Customers(Database &db) : m_db(db) {}

    // The CustomerInfo columns: the dialog's are stored, the card data only loaded.
    static const RecordMap<CustomerRecord> &columns();

    // Every holder, with the names of its statement and payment days (BillDateName, PayDateName);
    // the list and the picker narrow it with their search filters.
    static ListQuery listQuery();
    // Holders whose name, card number or identity number holds the text literally.
    static ListFilter listFilter(const QString &searchText);
    // The picker searches name and card number only.
    static ListFilter pickerFilter(const QString &searchText);

    CustomerRecord load(qint64 customerId);
    // Refuses an empty name (a name of blanks is a name) and a text longer than its column; returns
    // the refusal message, or an empty text when stored. The card data of an existing holder is kept
    // as it was.
    QString save(CustomerRecord &customer);
    // Cards carrying the holder's name keep it.
    void remove(qint64 customerId);

    // The birth date inside a 15- or 18-character identity number (blanks around it ignored);
    // no date for any other length or for digits that make no calendar date.
    static std::optional<QDate> birthDateFromIdCard(const QString &idCard);

private:
    Database &m_db;
};
