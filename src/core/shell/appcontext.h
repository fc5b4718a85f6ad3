#pragma once

#include "ledger/ledger.h"
#include "shell/remotechanges.h"
#include "shell/useraccounts.h"
#include "store/datamodule.h"
#include "store/paths.h"
#include "store/settings.h"

#include <functional>

// The program-wide values of one running program: its folders, settings, the one database
// connection and the ledger engine on it. Created once at start-up and handed to every screen.
struct AppContext
{
    explicit AppContext(const AppPaths &appPaths)
        : paths(appPaths)
        , settings(appPaths.settingsPath())
        , ledger(data.db())
        , remoteChanges(data.db(), ledger)
    {
    }
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    Database &db() { return data.db(); }

    AppPaths paths;
    Settings settings;
    DataModule data;
    Ledger ledger;
    // Other seats' changes on a database server, announced through the ledger.
    RemoteChanges remoteChanges;

    // The folder of the automatic backups, never empty after start-up; the options dialog changes it.
    QString autoBackFolder;
    // Set when the main window is first shown; before that, cancelling the login ends the program.
    bool mainWindowShown = false;
    LoginSession session;
    // Set by the main window: closes every child window and switches to the logged-out state.
    // A restore of the database calls it before reconnecting.
    std::function<void()> logOut;
    // Set by the main window: opens the child window registered under `key` (or brings it to the
    // front) and gives it back, so one screen can lead to another.
    std::function<QObject *(const QString &key)> openChildScreen;
};
