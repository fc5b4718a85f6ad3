/*
 * Maps each command key of the main window to a screen kind and a factory that builds that screen.
 * builtInScreens fills the table on the first call to screens(). screens() keeps the table in a
 * function-local static, so every caller, tests included, reads and edits the same map. find looks
 * a key up and returns a pointer into that map. It treats an entry with an empty factory the same
 * as a missing key.
 */
#include "screenregistry.h"

#include "cards/cardlistwindow.h"
#include "masterdata/codelistdialogs.h"
#include "masterdata/customerlistwindow.h"
#include "pos/posterminalscreens.h"
#include "pos/savingscardscreens.h"
#include "plans/exchangelistwindow.h"
#include "plans/planlistwindow.h"
#include "reports/registerreports.h"
#include "overview/overviewwindow.h"
#include "shell/appcontext.h"
#include "statements/repaymentcalendarexport.h"
#include "statements/statementquerydialog.h"
#include "statistics/statisticsscreens.h"
#include "statements/statementwindow.h"
#include "transactions/categorydialog.h"
#include "transactions/transactionregister.h"
#include "tools/databasedialogs.h"
#include "tools/datamigrationdialog.h"
#include "tools/notewindow.h"
#include "tools/updatewizard.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Each factory receives the context and the parent its caller passes, and returns the new widget.
// The compact and repaymentCalendar factories run their work directly and return nullptr, so the
// caller has nothing to show or delete.
QHash<QString, ScreenEntry> builtInScreens()
{
    // Each key appears once. In a QHash built from an initializer list, a repeated key would keep
    // only one of its entries.
    return {
        // One line per screen, see screenregistry.h.
        {u"cardAccounts"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new CardListWindow(c, p); }}},
        {u"cardOverview"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new OverviewWindow(c, p); }}},
        {u"cardHolders"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new CustomerListWindow(c, p); }}},
        {u"banks"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new BankListDialog(c, p); }}},
        {u"currencies"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new CurrencyListDialog(c, p); }}},
        {u"statements"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new StatementWindow(c, p); }}},
        {u"statementQuery"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new StatementQueryDialog(c, p); }}},
        {u"installmentPlans"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new PlanListWindow(c, p); }}},
        {u"pointsExchange"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new ExchangeListWindow(c, p); }}},
        {u"transactions"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new TransactionRegister(c, p); }}},
        {u"expenseCategories"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new CategoryDialog(c, p); }}},
        {u"cardSwipers"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new SwiperListDialog(c, p); }}},
        {u"posTerminals"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new PosTerminalListDialog(c, p); }}},
        {u"posIndustries"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new PosIndustryListDialog(c, p); }}},
        {u"notes"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new NoteWindow(c, p); }}},
        {u"backup"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new BackupDialog(c, p); }}},
        {u"restore"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new RestoreDialog(c, p); }}},
        {u"compact"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { CompactDatabase(c, p); return nullptr; }}},
        {u"dataMigration"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new DataMigrationDialog(c, p); }}},
        {u"repaymentCalendar"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { ExportRepaymentCalendar(c, p); return nullptr; }}},
        {u"onlineUpdate"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new UpdateWizard(c, p); }}},
        {u"savingsCards"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new SavingsCardWindow(c, p); }}},
        {u"monthlyStatistics"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new MonthlyStatisticsScreen(c, p); }}},
        {u"categorySummary"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new FigureStatisticsScreen(c, FigureStatisticsScreen::Kind::Category, p); }}},
        {u"cardStatistics"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new FigureStatisticsScreen(c, FigureStatisticsScreen::Kind::Card, p); }}},
        {u"unpaidStatements"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new UnpaidStatisticsScreen(c, p); }}},
        {u"posStatistics"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new PosStatisticsScreen(c, p); }}},
        {u"reportDesign"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return createRegisterReportDesign(c, p); }}},
        {u"savingsReceipts"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new SavingsReceiptsScreen(c, p); }}},
    };
}

} // namespace

namespace ScreenRegistry {

QHash<QString, ScreenEntry> &screens()
{
    // The static is initialised once, under the language's rules for function-local statics.
    // Insertions and removals made through the returned reference last for the rest of the run.
    static QHash<QString, ScreenEntry> entries = builtInScreens();
    return entries;
}

const ScreenEntry *find(const QString &key)
{
    const auto &entries = screens();
    const auto found = entries.constFind(key);
    // An entry whose factory is empty counts as absent, so clearing a factory makes its key look
    // unregistered. The returned pointer points into the hash. It is valid only until the map is
    // next changed, because QHash insertions and removals can move elements.
    return found != entries.cend() && found->factory ? &*found : nullptr;
}

} // namespace ScreenRegistry
