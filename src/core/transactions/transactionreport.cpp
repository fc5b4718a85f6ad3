#include "transactionreport.h"

#include "reports/displayformat.h"

using namespace Qt::StringLiterals;

namespace TransactionReport {

ReportLayout builtInLayout()
{
    using Align = ReportColumn::Align;
    ReportLayout layout;
    layout.paper = ReportLayout::Paper::A4;
    layout.orientation = ReportLayout::Orientation::Portrait;
    layout.title = u"消费明细"_s;
    layout.columns = {
        { .caption = u"序 号"_s, .field = u"RecID"_s, .widthMm = 11, .align = Align::Center },
        { .caption = u"交易帐户"_s, .field = u"CardName"_s, .widthMm = 26, .wrap = true },
        { .caption = u"交易日期"_s, .field = u"BalanceDate"_s, .widthMm = 21, .format = DisplayFormat::Date },
        { .caption = u"支出类别"_s, .field = u"BalanceTypeName"_s, .widthMm = 19, .wrap = true },
        { .caption = u"交易描述"_s, .field = u"Title"_s, .widthMm = 34, .wrap = true },
        { .caption = u"金额"_s,
            .field = u"Money"_s,
            .widthMm = 21,
            .align = Align::Right,
            .format = DisplayFormat::Amount },
        { .caption = u"POS机"_s, .field = u"PosName"_s, .widthMm = 22, .align = Align::Right, .wrap = true },
        { .caption = u"刷卡人"_s, .field = u"Owner"_s, .widthMm = 16, .align = Align::Right, .wrap = true },
        { .caption = u"备注"_s, .field = u"Remark"_s, .widthMm = 27.3, .align = Align::Right, .wrap = true },
    };
    layout.pageFooter = u"共"_s + ReportLayout::PagesToken + u"页 第"_s + ReportLayout::PageToken + u"页"_s;
    return layout;
}

std::optional<ReportLayout> defaultLayout(Database &db)
{
    Statement row = db.prepare(u"SELECT ReportContent FROM ReportList WHERE ReportTypeID = ? AND TwoTypeID = ?"
                               " AND IsDefault = 1 ORDER BY ReportID LIMIT 1"_s);
    row.bindAll(ReportTypeId, TwoTypeId);
    if (!row.step())
        return std::nullopt;
    return ReportLayout::fromBytes(row.toBytes(0));
}

} // namespace TransactionReport
