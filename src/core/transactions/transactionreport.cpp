/*
 * Supplies the parts of the register's printed report: the field names a layout may print, Chinese
 * captions for fields the built-in layout has no column for, a fixed A4 portrait layout, and the
 * stored default layout. defaultReport asks ReportStore for the default id under ReportTypeId and
 * TwoTypeId and loads it. defaultLayout keeps only the layout part of that result.
 */
#include "transactionreport.h"

#include "reports/displayformat.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace TransactionReport {

QStringList printableFields()
{
    // Every field of builtInLayout and every key of fieldCaption's table appears in this list.
    return { u"RecID"_s, u"BalanceID"_s, u"BalanceDate"_s, u"BalanceTypeID"_s, u"RecordDate"_s, u"Title"_s,
        u"Money"_s, u"MoneyType"_s, u"Owner"_s, u"AccountBalance"_s, u"Type"_s, u"TotalBalance"_s, u"SortNum"_s,
        u"Flag"_s, u"UserNum"_s, u"CardID"_s, u"RecordType"_s, u"FlagColor"_s, u"OperType"_s, u"PriKey"_s,
        u"HasDetail"_s, u"ProjectID"_s, u"AddDate"_s, u"Remark"_s, u"CardName"_s, u"BalanceTypeName"_s,
        u"MoneyTypeName"_s, u"Integral"_s, u"IntegralTimes"_s, u"CardOwner"_s, u"BankName"_s, u"CardNo"_s,
        u"Rest"_s, u"SwingCardMan"_s, u"Rate"_s, u"TotalRate"_s, u"PosName"_s, u"AccountMoney"_s };
}

QString fieldCaption(const QString &field)
{
    // The function-local table is built once, on the first call.
    static const QHash<QString, QString> captions = {
        { u"BalanceID"_s, u"交易编号"_s }, { u"BalanceTypeID"_s, u"类别编号"_s }, { u"MoneyType"_s, u"币种编号"_s },
        { u"AccountBalance"_s, u"帐户余额"_s }, { u"Type"_s, u"收支类型"_s }, { u"TotalBalance"_s, u"累计余额"_s },
        { u"SortNum"_s, u"排序号"_s }, { u"Flag"_s, u"标记"_s }, { u"UserNum"_s, u"操作员编号"_s },
        { u"CardID"_s, u"帐户编号"_s }, { u"RecordType"_s, u"记录类型"_s }, { u"FlagColor"_s, u"标记颜色"_s },
        { u"OperType"_s, u"操作类型"_s }, { u"PriKey"_s, u"关联编号"_s }, { u"HasDetail"_s, u"有明细"_s },
        { u"ProjectID"_s, u"项目编号"_s }, { u"AddDate"_s, u"添加日期"_s }, { u"IntegralTimes"_s, u"积分倍数"_s },
        { u"Rest"_s, u"可用余额"_s }, { u"SwingCardMan"_s, u"刷卡人"_s }, { u"TotalRate"_s, u"手续费"_s },
        { u"AccountMoney"_s, u"到帐金额"_s },
    };
    // A field missing from the table, such as CardName, is returned as its own name.
    return captions.value(field, field);
}

ReportLayout builtInLayout()
{
    using Align = ReportColumn::Align;
    ReportLayout layout;
    layout.paper = ReportLayout::Paper::A4;
    layout.orientation = ReportLayout::Orientation::Portrait;
    layout.title = u"消费明细"_s;
    // The nine column widths add up to 197.3 mm. Amount and date columns use DisplayFormat, and
    // the text columns wrap.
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
        { .caption = u"POS机"_s, .field = u"PosName"_s, .widthMm = 22, .wrap = true },
        { .caption = u"刷卡人"_s, .field = u"Owner"_s, .widthMm = 16, .wrap = true },
        { .caption = u"备注"_s, .field = u"Remark"_s, .widthMm = 27.3, .wrap = true },
    };
    // The total-pages token comes before the current-page token, so the footer reads total first,
    // then page.
    layout.pageFooter = u"共"_s + ReportLayout::PagesToken + u"页 第"_s + ReportLayout::PageToken + u"页"_s;
    return layout;
}

std::optional<ReportLayout> defaultLayout(Database &db)
{
    // The optional is empty when no layout is the default.
    return defaultReport(db).layout;
}

ReportStore::Loaded defaultReport(Database &db)
{
    ReportStore store(db);
    // When no stored layout is the default, an empty Loaded is returned and nothing is read.
    if (const std::optional<qint64> id = store.defaultId(ReportTypeId, TwoTypeId))
        return store.load(*id);
    return {};
}

} // namespace TransactionReport
