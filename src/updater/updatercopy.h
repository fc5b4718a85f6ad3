#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The updater's work, apart from its main() so that it can be tested without waiting on a clock.
namespace UpdaterCopy {

constexpr int RetryPauseMs = 100;
constexpr int GiveUpAfterMs = 60000;

struct Hooks
{
    // Copies one file over another; false when the target is still held by the ending program.
    std::function<bool(const QString &from, const QString &to)> copy;
    std::function<void(int ms)> sleep;
};

// Replaces the target in one step through a temporary file beside it, keeping the source's
// permissions (an executable stays executable). False when it cannot.
bool replaceFile(const QString &from, const QString &to);
Hooks realHooks();

struct Result
{
    QStringList copied;
    QStringList failed; // gave up after GiveUpAfterMs
};

// Copies every file of the download folder (sub-folders with their relative paths) into the
// program folder. A copy that fails is tried again every RetryPauseMs for at most GiveUpAfterMs;
// after each attempt it pauses RetryPauseMs.
Result copyAll(const QString &downloadFolder, const QString &programFolder, const Hooks &hooks = realHooks());

} // namespace UpdaterCopy
