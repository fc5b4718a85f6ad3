/*
 * Declares the dialog that adds or edits one card holder on top of EditDialog. It is built from a
 * CustomerRecord, and validate and save are the EditDialog hooks that OK runs. currentCustomer
 * gathers the editors back into a record. Only the name, sex, identity-card and birth-date editors
 * are exposed through getters; the other editors stay private.
 */
#pragma once

#include "masterdata/customers.h"
#include "widgets/editdialog.h"

class DateBox;
class QComboBox;
class QLineEdit;

// "户主信息编辑": adds or changes one card holder. Leaving the identity-card field fills in the
// birth date it holds; OK refuses only an empty name.
class CustomerDialog final : public EditDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerDialog)

public:
    CustomerDialog(AppContext &app, const CustomerRecord &customer, QWidget *parent = nullptr);

    // The list window reads this after the dialog is accepted, to select the saved holder's row in
    // the reloaded grid.
    qint64 customerId() const { return m_customer.customerId; }
    CustomerRecord currentCustomer() const;

    QLineEdit *nameField() const { return m_name; }
    QComboBox *sexField() const { return m_sex; }
    QLineEdit *idCardField() const { return m_idCard; }
    DateBox *birthDayField() const { return m_birthDay; }

protected:
    bool validate() override;
    void save() override;

private:
    void onIdCardLeft();

    // The record the dialog was opened with; the list window passes a default-constructed record
    // for 添加 and a loaded one for 修改.
    CustomerRecord m_customer;
    QLineEdit *m_name = nullptr;
    QComboBox *m_sex = nullptr;
    QLineEdit *m_idCard = nullptr;
    DateBox *m_idCardExpirationDate = nullptr;
    DateBox *m_birthDay = nullptr;
    QLineEdit *m_residentialAddress = nullptr;
    QLineEdit *m_mobilePhone = nullptr;
    QLineEdit *m_homeAddress = nullptr;
    QLineEdit *m_homePhone = nullptr;
    QLineEdit *m_corpName = nullptr;
    QLineEdit *m_corpAddress = nullptr;
    QLineEdit *m_corpPhone = nullptr;
    QLineEdit *m_contactMan1 = nullptr;
    QLineEdit *m_contactMan1Phone = nullptr;
    QLineEdit *m_contactMan2 = nullptr;
    QLineEdit *m_contactMan2Phone = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_qq = nullptr;
    QLineEdit *m_introducer = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_remark = nullptr;
};
