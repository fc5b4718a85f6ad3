#pragma once

#include "masterdata/customers.h"
#include "widgets/listwindow.h"

class QLineEdit;

// "户主信息管理": the card holders, with quick search, the holder dialog, export and the printed
// "客户信息".
class CustomerListWindow final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerListWindow)

public:
    static inline const QString ScreenName = QStringLiteral("Fm_CustomerInfo");

    explicit CustomerListWindow(AppContext &app, QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return m_search; }
    void search();

    static ReportLayout printLayout();

private:
    void onAdd();
    void onEdit();
    void onDelete();
    void editCustomer(const CustomerRecord &customer);

    Customers m_customers;
    QLineEdit *m_search = nullptr;
};
