/*
 * Lists card swipers in a grid and lets the user narrow the list by name. A double click or
 * activation on a row stores that swiper's name and accepts the dialog; closing otherwise leaves
 * no choice.
 */
#include "swiperpicker.h"

#include "transactions/transactions.h"
#include "widgets/datagrid.h"

#include <QLineEdit>
#include <QToolBar>

using namespace Qt::StringLiterals;

SwiperPicker::SwiperPicker(AppContext &app, QWidget *parent)
    : ListDialog(app, u"选择刷卡人（双击选择）"_s,
        GridDefinition { .screenName = u"Fm_SelectSwingCardMan"_s,
            .query = Transactions::swiperPickerQuery(),
            .columns = { GridColumn::recId(), { .field = u"ManName"_s, .caption = u"刷卡人"_s, .width = 200 } },
            .defaultSort = { u"ManName"_s, true, true } },
        parent)
{
    // The list's own toolbar is hidden.
    list()->toolBar()->hide();
    m_search = list()->addSearchField(u"刷卡人"_s, 160);
    m_searchButton = list()->addSearchButton(
        u"快速检索"_s, [this] { grid()->setFilter(ListFilter::containing({ u"ManName"_s }, m_search->text())); });
    connect(grid(), &DataGrid::rowActivated, this, &SwiperPicker::choose);
    resize(360, 420);
}

void SwiperPicker::choose(int row)
{
    // An out-of-range row does nothing and the list stays open.
    if (row < 0 || row >= grid()->model()->rowCount())
        return;
    m_chosen = grid()->model()->rawValue(row, u"ManName"_s).toString();
    accept();
}
