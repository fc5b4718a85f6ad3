#pragma once

#include "database.h"

#include <type_traits>
#include <utility>

// What a seat is told when other seats kept changing the same cards through every attempt.
inline const QString SeatConflictMessage = QStringLiteral("其他用户正在修改该帐户，请稍后再试");

// How often a command the server undid is run again before the seat is told.
inline constexpr int CommandRetries = 3;

// Runs one user command as one transaction: all of it is stored, or none. On a database server two
// seats working on the same cards may deadlock or fail to serialise; the server then undoes one of
// them (Conflict::UndoneCode), and that command runs again from its start, up to CommandRetries more
// times, before it fails with SeatConflictMessage. Any other failure reaches the caller as it was.
// Inside another command's transaction the work joins it, and it is the outermost command that runs
// again, since the server has undone all of it.
template<typename Work>
std::invoke_result_t<Work &> runCommand(Database &db, Work &&work)
{
    const bool outermost = !db.inTransaction();
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction transaction(db);
            if constexpr (std::is_void_v<std::invoke_result_t<Work &>>) {
                work();
                transaction.commit();
                return;
            } else {
                auto result = work();
                transaction.commit();
                return result;
            }
        } catch (const Conflict &conflict) {
            if (!outermost || conflict.code() != Conflict::UndoneCode)
                throw;
            if (attempt == CommandRetries)
                throw Conflict(SeatConflictMessage);
        }
    }
}
