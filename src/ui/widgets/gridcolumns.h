#pragma once

#include "reports/displayformat.h"
#include "reports/listquery.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What a list shows: its query and its columns, declared by each screen.
//
//     GridDefinition{
//         .screenName = u"Fm_BankInfo"_s,
//         .query = CodeList::banks().listQuery(),
//         .columns = {GridColumn::recId(),
//                     {.field = u"BankName"_s, .caption = u"银行名称"_s, .width = 200}},
//     }

enum class ColumnKind {
    Text,
    Integer,
    Amount, // a REAL amount, shown and summed exactly by its format
    Date, // stored "yyyy-MM-dd HH:mm:ss", shown yyyy-MM-dd
    DateTime, // shown yyyy-MM-dd HH:mm:ss
    Flag, // 0/1, shown as a tick box
    RecId, // the computed "序号": the row's position from 1
};

enum class FooterKind { None, Sum, Count };

struct GridColumn
{
    QString field = {}; // result column of the query
    QString caption = {};
    ColumnKind kind = ColumnKind::Text;
    int width = 100; // designed width in pixels
    bool visible = true; // false: hidden until the user shows it from the header menu
    QString format = {}; // Amount: a DisplayFormat number pattern (default "0.00;-0.00"); dates: a date format
    FooterKind footer = FooterKind::None;
    QString footerFormat = {}; // default: the column's format
    Qt::Alignment alignment = {}; // default: right for numbers, centred for ticks and "序号", else left
    QString sortField = {}; // a header click sorts by this result column instead (a day name by its day)
    // The text shown for a raw value (empty ones too) where the kind and format do not tell it.
    std::function<QString(const QVariant &raw)> text = {};

    // The first column of every list: "序号".
    static GridColumn recId()
    {
        return {
            .field = ListReader::RecIdField, .caption = QStringLiteral("序号"), .kind = ColumnKind::RecId, .width = 45
        };
    }

    // A POS rate in percent ("0.78" under "费率(%)"), from a field holding it in percent.
    static GridColumn ratePercent(const QString &field = QStringLiteral("RatePercent"))
    {
        return {.field = field, .caption = QStringLiteral("费率(%)"), .kind = ColumnKind::Amount, .width = 70,
                .format = QStringLiteral("0.00##")};
    }

    // What a header click on this column sorts by.
    ListSort sortBy(bool ascending) const;
    QString effectiveFormat() const;
    QString effectiveFooterFormat() const;
    Qt::Alignment effectiveAlignment() const;
};

struct GridDefinition
{
    QString screenName = {}; // names the layout file: Cfg/<screenName>MainCfg.Ini
    QString gridName = QStringLiteral("dxDBGrid1");
    ListQuery query = {};
    QList<GridColumn> columns = {};
    ListSort defaultSort = {}; // the order before the user clicks a header

    // The fields whose column shows a sum under the list (footer, printouts' 合计 line, exports).
    QStringList summedFields() const
    {
        QStringList fields;
        for (const GridColumn &column : columns)
            if (column.footer == FooterKind::Sum)
                fields << column.field;
        return fields;
    }
};

// The grid colour scheme every list uses.
namespace GridColors {
inline const QColor Header(240, 240, 240);
inline const QColor GroupRow(237, 233, 216);
inline const QColor GroupPanel(154, 168, 111);
} // namespace GridColors
