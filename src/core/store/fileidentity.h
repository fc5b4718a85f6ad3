#pragma once

struct sqlite3;

// SQLite locks a database by its open file, not by its name. When a restore, a compaction or a new
// database password puts another file under the name, a program that had the old one open would go
// on reading, and writing, a file nobody will open again. Every connection of the program therefore
// goes through a file layer that checks, each time a read or write lock is taken, that the file
// still has its name (same device and inode); a lock on a replaced file is refused.
namespace FileIdentity {

// Makes the checking layer the default for every connection opened afterwards; idempotent.
void install();

// Whether the main file of `db` no longer has its name (it was replaced or removed).
bool isReplaced(sqlite3 *db);

} // namespace FileIdentity
