#include "transactionreport.h"

#include "reports/displayformat.h"

using namespace Qt::StringLiterals;

namespace TransactionReport {

QStringList printableFields()
{
    return { u"RecID"_s, u"BalanceID"_s, u"BalanceDate"_s, u"BalanceTypeID"_s, u"RecordDate"_s, u"Title"_s,
        u"Money"_s, u"MoneyType"_s, u"Owner"_s, u"AccountBalance"_s, u"Type"_s, u"TotalBalance"_s, u"SortNum"_s,
        u"Flag"_s, u"UserNum"_s, u"CardID"_s, u"RecordType"_s, u"FlagColor"_s, u"OperType"_s, u"PriKey"_s,
        u"HasDetail"_s, u"ProjectID"_s, u"AddDate"_s, u"Remark"_s, u"CardName"_s, u"BalanceTypeName"_s,
        u"MoneyTypeName"_s, u"Integral"_s, u"IntegralTimes"_s, u"CardOwner"_s, u"BankName"_s, u"CardNo"_s,
        u"Rest"_s, u"SwingCardMan"_s, u"Rate"_s, u"TotalRate"_s, u"PosName"_s, u"AccountMoney"_s };
}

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
    return defaultReport(db).layout;
}

ReportStore::Loaded defaultReport(Database &db)
{
    ReportStore store(db);
    if (const std::optional<qint64> id = store.defaultId(ReportTypeId, TwoTypeId))
        return store.load(*id);
    return {};
}

} // namespace TransactionReport
