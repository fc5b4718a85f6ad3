#include "startuptasks.h"

#include "store/firstrun.h"
#include "store/settings.h"

namespace StartupTasks {

bool recountYearIfNeeded(const Settings &settings, const QDate &today, const std::function<void()> &recount)
{
    const QDate previous = settings.lastStartDate();
    if (!FirstRun::yearChangedSinceLastStart(settings, today))
        return false;
    try {
        recount();
    } catch (...) {
        settings.setLastStartDate(previous);
        throw;
    }
    return true;
}

} // namespace StartupTasks
