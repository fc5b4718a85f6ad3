#include "holderpicker.h"

#include "customercolumns.h"
#include "masterdata/customers.h"
#include "shell/appcontext.h"
#include "widgets/datagrid.h"
#include "widgets/windowhelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HolderPicker::HolderPicker(AppContext &app, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"选择客户(双击选择)"_s);

    // The card data first: that is what the picker copies into the card.
    const QStringList fields = {
        u"CustomerName"_s, u"Sex"_s, u"BirthDay"_s, u"IDCard"_s, u"BankName"_s, u"CardNo"_s,
        u"CardVerificationCode"_s, u"QueryPass"_s, u"ChargePass"_s, u"CardDate"_s, u"CardExpirationDate"_s,
        u"BillDateName"_s, u"PayDateName"_s, u"RepaymentAccount"_s, u"AmountOfCard"_s, u"TheTemporaryLimit"_s,
        u"MobilePhone"_s, u"IDCardExpirationDate"_s, u"ResidentialAddress"_s, u"HomeAddress"_s, u"HomePhone"_s,
        u"CorpName"_s, u"CorpAddress"_s, u"CorpPhone"_s, u"ContactMan1"_s, u"ContactMan1Phone"_s,
        u"ContactMan2"_s, u"ContactMan2Phone"_s, u"Email"_s, u"QQ"_s, u"Introducer"_s, u"Operator"_s,
        u"Remark"_s,
    };
    m_grid = new DataGrid(app.db(),
                          GridDefinition{.screenName = u"Fm_SelectCustomer"_s,
                                         .query = Customers::listQuery(),
                                         .columns = customerColumns(fields)},
                          this);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(u"姓名或卡号"_s);
    m_searchButton = new QPushButton(u"快速检索"_s, this);
    m_searchButton->setAutoDefault(false);

    auto *searchBar = new QHBoxLayout;
    searchBar->addWidget(new QLabel(u"检索："_s, this));
    searchBar->addWidget(m_search, 1);
    searchBar->addWidget(m_searchButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchBar);
    layout->addWidget(m_grid, 1);

    connect(m_searchButton, &QPushButton::clicked, this, &HolderPicker::search);
    connect(m_search, &QLineEdit::returnPressed, this, &HolderPicker::search);
    connect(m_grid, &DataGrid::rowActivated, this, &HolderPicker::choose);

    ApplyFontSize(this, app.settings);
    resize(900, 480);
}

void HolderPicker::search()
{
    m_grid->setFilter(Customers::pickerFilter(m_search->text()));
}

void HolderPicker::choose(int row)
{
    const QVariant key = row >= 0 && row < m_grid->model()->rowCount() ? m_grid->model()->key(row) : QVariant();
    if (!key.isValid())
        return;
    m_chosen = key.toLongLong();
    accept();
}
