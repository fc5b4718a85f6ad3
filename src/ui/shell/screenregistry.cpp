#include "screenregistry.h"

#include "cards/cardlistwindow.h"
#include "masterdata/codelistdialogs.h"
#include "masterdata/customerlistwindow.h"
#include "overview/overviewwindow.h"
#include "shell/appcontext.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, ScreenEntry> builtInScreens()
{
    return {
        // One line per screen, see screenregistry.h.
        {u"cardAccounts"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new CardListWindow(c, p); }}},
        {u"cardOverview"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new OverviewWindow(c, p); }}},
        {u"cardHolders"_s, {ScreenKind::Child, [](AppContext &c, QWidget *p) -> QWidget * { return new CustomerListWindow(c, p); }}},
        {u"banks"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new BankListDialog(c, p); }}},
        {u"currencies"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new CurrencyListDialog(c, p); }}},
        {u"cardSwipers"_s, {ScreenKind::Modal, [](AppContext &c, QWidget *p) -> QWidget * { return new SwiperListDialog(c, p); }}},
    };
}

} // namespace

namespace ScreenRegistry {

QHash<QString, ScreenEntry> &screens()
{
    static QHash<QString, ScreenEntry> entries = builtInScreens();
    return entries;
}

const ScreenEntry *find(const QString &key)
{
    const auto &entries = screens();
    const auto found = entries.constFind(key);
    return found != entries.cend() && found->factory ? &*found : nullptr;
}

} // namespace ScreenRegistry
