#pragma once

#include <QString>

class AppPaths;

// The program's files hold card numbers and passwords: they are readable by their owner only.
namespace PrivateFiles {

// From now on, files and folders this process creates are private (0600 / 0700).
void restrictNewFiles();
// Takes the group's and others' rights from one file or folder; a missing one is left alone.
void restrict(const QString &path);
// Creates a folder with its parents, private; false when it cannot be created.
bool makeFolder(const QString &folder);
// Tightens what earlier versions created open to all: the database with its journal, the settings
// file, Cfg/ with its layouts, and the backup folder with its copies.
void tightenExisting(const AppPaths &paths, const QString &backupFolder = {});

} // namespace PrivateFiles
