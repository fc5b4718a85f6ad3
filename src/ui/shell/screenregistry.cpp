#include "screenregistry.h"

#include "shell/appcontext.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QHash<QString, ScreenEntry> builtInScreens()
{
    return {
        // One line per screen, see screenregistry.h.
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
