/*
 * Holds one fixed catalogue of holder-query columns, with captions, widths, kinds and sort fields,
 * and picks from it the columns a grid shows. customerColumns starts with the record-id column.
 * Then, for each requested field in the caller's order, it appends the catalogue entry with that
 * field name and sets its visibility from the hidden list. The catalogue order never decides the
 * output order.
 */
#include "customercolumns.h"

using namespace Qt::StringLiterals;

namespace {

const QList<GridColumn> &allColumns()
{
    // Built once on first call and shared by every later call. The bill-date and pay-date columns
    // show a name but sort by their order fields, so sorting follows BillDateOrder and
    // PayDateOrder rather than the name text.
    static const QList<GridColumn> columns = {
        {.field = u"CustomerName"_s, .caption = u"姓名"_s, .width = 80},
        {.field = u"Sex"_s, .caption = u"性别"_s, .width = 40},
        {.field = u"IDCard"_s, .caption = u"身份证号"_s, .width = 150},
        {.field = u"IDCardExpirationDate"_s, .caption = u"身份证有效期"_s, .kind = ColumnKind::Date, .width = 90},
        {.field = u"BirthDay"_s, .caption = u"生日"_s, .kind = ColumnKind::Date, .width = 90},
        {.field = u"ResidentialAddress"_s, .caption = u"现居住地"_s, .width = 160},
        {.field = u"MobilePhone"_s, .caption = u"手机号码"_s, .width = 100},
        {.field = u"HomeAddress"_s, .caption = u"家庭住址"_s, .width = 160},
        {.field = u"HomePhone"_s, .caption = u"家庭电话"_s, .width = 100},
        {.field = u"CorpName"_s, .caption = u"单位名称"_s, .width = 140},
        {.field = u"CorpAddress"_s, .caption = u"单位地址"_s, .width = 160},
        {.field = u"CorpPhone"_s, .caption = u"单位电话"_s, .width = 100},
        {.field = u"ContactMan1"_s, .caption = u"联系人1"_s, .width = 70},
        {.field = u"ContactMan1Phone"_s, .caption = u"联系人1电话"_s, .width = 100},
        {.field = u"ContactMan2"_s, .caption = u"联系人2"_s, .width = 70},
        {.field = u"ContactMan2Phone"_s, .caption = u"联系人2电话"_s, .width = 100},
        {.field = u"Email"_s, .caption = u"邮箱"_s, .width = 140},
        {.field = u"QQ"_s, .caption = u"QQ号"_s, .width = 90},
        {.field = u"Introducer"_s, .caption = u"介绍人"_s, .width = 70},
        {.field = u"Operator"_s, .caption = u"经办人"_s, .width = 70},
        {.field = u"Remark"_s, .caption = u"备注"_s, .width = 160},
        {.field = u"BankName"_s, .caption = u"发卡银行"_s, .width = 110},
        {.field = u"CardNo"_s, .caption = u"信用卡卡号"_s, .width = 165},
        {.field = u"CardVerificationCode"_s, .caption = u"信用卡背面数字"_s, .width = 90},
        {.field = u"QueryPass"_s, .caption = u"查询密码"_s, .width = 80},
        {.field = u"ChargePass"_s, .caption = u"消费密码"_s, .width = 80},
        {.field = u"CardDate"_s, .caption = u"领卡日期"_s, .kind = ColumnKind::Date, .width = 90},
        {.field = u"CardExpirationDate"_s, .caption = u"卡到期日"_s, .kind = ColumnKind::Date, .width = 90},
        {.field = u"BillDateName"_s, .caption = u"帐单日"_s, .width = 90, .sortField = u"BillDateOrder"_s},
        {.field = u"PayDateName"_s, .caption = u"还款日"_s, .width = 90, .sortField = u"PayDateOrder"_s},
        {.field = u"RepaymentAccount"_s, .caption = u"自动还款帐户"_s, .width = 140},
        {.field = u"AmountOfCard"_s, .caption = u"信用卡固定额度"_s, .kind = ColumnKind::Amount, .width = 100},
        {.field = u"TheTemporaryLimit"_s, .caption = u"临时额度"_s, .kind = ColumnKind::Amount, .width = 90},
    };
    return columns;
}

} // namespace

QList<GridColumn> customerColumns(const QStringList &fields, const QStringList &hidden)
{
    QList<GridColumn> columns = {GridColumn::recId()};
    // A field absent from the catalogue is skipped without notice; a field requested twice appears
    // twice. For example fields {CardNo, Nope, Sex} with hidden {Sex} give 序号, CardNo visible,
    // then Sex hidden.
    for (const QString &field : fields) {
        for (const GridColumn &column : allColumns()) {
            if (column.field == field) {
                columns.append(column);
                // Visibility is set on the copy in the result, so the shared catalogue keeps its
                // defaults.
                columns.last().visible = !hidden.contains(field);
            }
        }
    }
    return columns;
}
