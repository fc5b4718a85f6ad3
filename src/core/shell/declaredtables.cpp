/*
 * Gathers the table declarations for the start-up column check. The seven entity services supply
 * their own. Each of the three code lists is built from its table name, with its key column put
 * before its other columns.
 */
#include "declaredtables.h"

#include "cards/cardaccounts.h"
#include "masterdata/codelists.h"
#include "masterdata/customers.h"
#include "plans/installmentplans.h"
#include "plans/pointsexchanges.h"
#include "pos/posterminals.h"
#include "pos/savingscards.h"
#include "tools/notes.h"

QList<TableDeclaration> declaredTables()
{
    QList<TableDeclaration> tables{CardAccounts::columns().declaration(),  Customers::columns().declaration(),
                                   SavingsCards::columns().declaration(),  PointsExchanges::columns().declaration(),
                                   InstallmentPlans::columns().declaration(), NoteBook::columns().declaration(),
                                   PosTerminals::columns().declaration()};
    for (const CodeList *codes : {&CodeList::banks(), &CodeList::currencies(), &CodeList::swipers()})
        tables.append({codes->table, QStringList{codes->keyColumn} + codes->columns});
    return tables;
}
