/*
 * Opens the report design dialog for the transaction register. It gathers the printable fields
 * with their captions. Grid captions take precedence over the built-in layout's captions. When the
 * parent widget is the register, the dialog designs the register's held layout against its live
 * rows.
 */
#include "registerreports.h"

#include "reportdesigndialog.h"
#include "shell/appcontext.h"
#include "transactions/transactionregister.h"
#include "transactions/transactionreport.h"

using namespace Qt::StringLiterals;

QWidget *createRegisterReportDesign(AppContext &app, QWidget *parent)
{
    ReportTarget target;
    target.builtIn = TransactionReport::builtInLayout();
    // Captions as the register shows them; the built-in layout names the fields the grid lacks.
    QHash<QString, QString> captions;
    // Built-in captions lose their spaces, so "消费 金额" becomes "消费金额". A non-empty grid caption
    // inserted later for the same field overwrites it.
    for (const ReportColumn &column : target.builtIn.columns)
        captions.insert(column.field, column.caption.simplified().remove(u' '));
    for (const GridColumn &column : TransactionRegister::gridDefinition().columns) {
        if (!column.caption.isEmpty())
            captions.insert(column.field, column.caption);
    }
    for (const QString &field : TransactionReport::printableFields())
        target.fields << ReportDesigner::Field { field, captions.value(field, TransactionReport::fieldCaption(field)) };

    // With any other parent, target.held stays null and the dialog designs its own copy of the
    // built-in layout.
    if (auto *registerScreen = qobject_cast<TransactionRegister *>(parent)) {
        target.held = &registerScreen->heldReportLayout();
        target.rows = [registerScreen](const QStringList &fields) { return registerScreen->reportRows(fields); };
    }
    return new ReportDesignDialog(app.db(), TransactionReport::ReportTypeId, TransactionReport::TwoTypeId,
        u"消费明细"_s, std::move(target), parent);
}
