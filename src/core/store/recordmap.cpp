/*
 * For each declaration, compares its columns in any case with those the database reports for its
 * table, and collects each absent one as Table.Column in declaration order.
 */
#include "recordmap.h"

QStringList missingDeclaredColumns(Database &db, const QList<TableDeclaration> &declarations)
{
    QStringList missing;
    for (const TableDeclaration &declaration : declarations) {
        const QStringList present = db.columnNames(declaration.table);
        for (const QString &column : declaration.columns) {
            if (!present.contains(column, Qt::CaseInsensitive))
                missing << declaration.table + u'.' + column;
        }
    }
    return missing;
}
