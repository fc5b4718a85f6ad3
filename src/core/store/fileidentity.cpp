/*
 * Puts a pass-through VFS in front of SQLite's default one, so a connection can notice when its
 * main database file has been replaced or removed at its path. checkedOpen() opens the real file
 * just behind the wrapper and records the device and inode of a main database file. Every method
 * then forwards to the real file, with an identity check added to locking and to one file-control
 * code. checkedLock() refuses a SHARED or RESERVED lock when the path names another file, and
 * isReplaced() asks the same question on demand. Only connections opened after install() get the
 * check.
 */
#include "fileidentity.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstddef>
#include <mutex>

namespace FileIdentity {

namespace {

// A file-control code of the program's own, far from SQLite's: asks whether the file was replaced.
constexpr int ReplacedQuery = 0x4c4d0001;

// The VFS that was the default when install() ran; every file operation ends up there.
sqlite3_vfs *underlying = nullptr;
sqlite3_vfs checkingVfs;
sqlite3_io_methods checkingMethods;

// SQLite allocates szOsFile bytes per open file. base comes first, so the pointer SQLite passes
// casts to this struct, and the underlying VFS's own file lives at RealOffset behind it.
struct CheckedFile
{
    sqlite3_file base;
    const char *name; // SQLite keeps it valid until the file is closed
    bool watched;     // a main database file, checked on every lock
    dev_t device;
    ino_t inode;
    // The level this wrapper last obtained, used to step back after a refused lock.
    int lockLevel;
};

// The underlying file follows the wrapper, suitably aligned.
constexpr std::size_t RealOffset = (sizeof(CheckedFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t)
        * alignof(std::max_align_t);

sqlite3_file *real(sqlite3_file *file)
{
    return reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + RealOffset);
}

CheckedFile *checked(sqlite3_file *file)
{
    return reinterpret_cast<CheckedFile *>(file);
}

// False when the path no longer exists or now names a file with another device or inode.
bool stillNamed(const CheckedFile *file)
{
    struct stat status {};
    return ::stat(file->name, &status) == 0 && status.st_dev == file->device && status.st_ino == file->inode;
}

int checkedClose(sqlite3_file *file)
{
    sqlite3_file *inner = real(file);
    const int rc = inner->pMethods->xClose(inner);
    file->pMethods = nullptr;
    return rc;
}

int checkedRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

int checkedWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int checkedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}

int checkedSync(sqlite3_file *file, int flags)
{
    return real(file)->pMethods->xSync(real(file), flags);
}

int checkedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

// Taking the first read lock or the write lock on a file that lost its name fails; the lock is
// given back so the connection is left as it was before.
int checkedLock(sqlite3_file *file, int level)
{
    CheckedFile *self = checked(file);
    sqlite3_file *inner = real(file);
    const int previous = self->lockLevel;
    const int rc = inner->pMethods->xLock(inner, level);
    if (rc != SQLITE_OK)
        return rc;
    // Only the first read lock (SHARED) and the start of a write (RESERVED) are checked, and only
    // on watched files. SHARED asking RESERVED on a replaced file drops back to SHARED, while NONE
    // asking SHARED drops back to NONE.
    if (self->watched && (level == SQLITE_LOCK_SHARED || level == SQLITE_LOCK_RESERVED) && !stillNamed(self)) {
        inner->pMethods->xUnlock(inner, previous >= SQLITE_LOCK_SHARED ? SQLITE_LOCK_SHARED : SQLITE_LOCK_NONE);
        self->lockLevel = previous >= SQLITE_LOCK_SHARED ? SQLITE_LOCK_SHARED : SQLITE_LOCK_NONE;
        return SQLITE_IOERR_LOCK;
    }
    self->lockLevel = level;
    return SQLITE_OK;
}

int checkedUnlock(sqlite3_file *file, int level)
{
    const int rc = real(file)->pMethods->xUnlock(real(file), level);
    if (rc == SQLITE_OK)
        checked(file)->lockLevel = level;
    return rc;
}

int checkedCheckReservedLock(sqlite3_file *file, int *result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int checkedFileControl(sqlite3_file *file, int op, void *argument)
{
    // Answered here without reaching the real file; an unwatched file always reports 0.
    if (op == ReplacedQuery) {
        const CheckedFile *self = checked(file);
        *static_cast<int *>(argument) = self->watched && !stillNamed(self) ? 1 : 0;
        return SQLITE_OK;
    }
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int checkedSectorSize(sqlite3_file *file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int checkedDeviceCharacteristics(sqlite3_file *file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int checkedShmMap(sqlite3_file *file, int page, int pageSize, int extend, void volatile **address)
{
    return real(file)->pMethods->xShmMap(real(file), page, pageSize, extend, address);
}

int checkedShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void checkedShmBarrier(sqlite3_file *file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}

int checkedShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int checkedFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **pointer)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, pointer);
}

int checkedUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *pointer)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, pointer);
}

int checkedOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    CheckedFile *self = checked(file);
    sqlite3_file *inner = real(file);
    const int rc = underlying->xOpen(underlying, name, inner, flags, outFlags);
    if (rc != SQLITE_OK || !inner->pMethods) {
        // With pMethods left null, SQLite calls no method on this file, xClose included.
        file->pMethods = nullptr;
        return rc;
    }
    struct stat status {};
    self->name = name;
    // stat runs after the open, so a file the open just created is watched too. Nameless temporary
    // files and any file that is not a main database are not watched.
    self->watched = name && (flags & SQLITE_OPEN_MAIN_DB) && ::stat(name, &status) == 0;
    self->device = status.st_dev;
    self->inode = status.st_ino;
    self->lockLevel = SQLITE_LOCK_NONE;
    file->pMethods = &checkingMethods;
    return SQLITE_OK;
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        underlying = sqlite3_vfs_find(nullptr);
        // Copying the default VFS keeps all its other methods; only the name, the per-file size
        // and xOpen change.
        checkingVfs = *underlying;
        checkingVfs.zName = "lumo-checked";
        checkingVfs.szOsFile = int(RealOffset) + underlying->szOsFile;
        checkingVfs.xOpen = checkedOpen;
        // Version 3 of the method table includes the shared-memory and fetch entries.
        checkingMethods = {3,
                           checkedClose,
                           checkedRead,
                           checkedWrite,
                           checkedTruncate,
                           checkedSync,
                           checkedFileSize,
                           checkedLock,
                           checkedUnlock,
                           checkedCheckReservedLock,
                           checkedFileControl,
                           checkedSectorSize,
                           checkedDeviceCharacteristics,
                           checkedShmMap,
                           checkedShmLock,
                           checkedShmBarrier,
                           checkedShmUnmap,
                           checkedFetch,
                           checkedUnfetch};
        // Registered as the default, so connections opened afterwards use it without naming it.
        sqlite3_vfs_register(&checkingVfs, 1);
    });
}

bool isReplaced(sqlite3 *db)
{
    int replaced = 0;
    // A null handle, or any result other than SQLITE_OK, reads as not replaced.
    return db && sqlite3_file_control(db, "main", ReplacedQuery, &replaced) == SQLITE_OK && replaced != 0;
}

} // namespace FileIdentity
