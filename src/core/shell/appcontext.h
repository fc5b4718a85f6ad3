#pragma once

#include "ledger/ledger.h"
#include "store/datamodule.h"
#include "store/paths.h"
#include "store/settings.h"

// The program-wide values of one running program: its folders, settings, the one database
// connection and the ledger engine on it. Created once at start-up and handed to every screen.
struct AppContext
{
    explicit AppContext(const AppPaths &appPaths)
        : paths(appPaths)
        , settings(appPaths.settingsPath())
        , ledger(data.db())
    {
    }
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    Database &db() { return data.db(); }

    AppPaths paths;
    Settings settings;
    DataModule data;
    Ledger ledger;
};
