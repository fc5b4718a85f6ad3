# Scripts against a real database: empty paths, the database password through the environment,
# the range of amounts in the statement run, and two writers at once.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# An unset variable in a script must not mean "the default database".
foreach(option --db --folder)
    execute_process(COMMAND ${LUMOCARD} ${option} "" sql "SELECT 1" RESULT_VARIABLE result ERROR_VARIABLE err)
    if(result EQUAL 0 OR NOT err MATCHES "不能为空")
        message(FATAL_ERROR "${option} \"\" was not refused (${result}): ${err}")
    endif()
endforeach()

run_lumocard(success ${LUMOCARD_INIT})
file(READ ${WORK}/LumoCreditCard.mdb header LIMIT 16)
if(header MATCHES "SQLite format")
    message(FATAL_ERROR "database not encrypted")
endif()

# The password comes from the environment; without it (and no terminal) the file stays shut.
set(ENV{LUMOCARD_NEW_DB_PASSWORD} "s3cret 密码")
run_lumocard(success set-db-password)
unset(ENV{LUMOCARD_NEW_DB_PASSWORD})
run_lumocard(failure sql "SELECT COUNT(*) FROM BankInfo")
if(NOT err MATCHES "密码错误")
    message(FATAL_ERROR "wrong password not named: ${err}")
endif()
set(ENV{LUMOCARD_DB_PASSWORD} "s3cret 密码")
run_lumocard(success sql "SELECT COUNT(*) AS n FROM BankInfo")
run_lumocard(failure set-db-password "new")  # never from the command line

# Two cards, one with an amount beyond the range: the run names it and builds the other.
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardName, StatementDay, PayDay, MoneyType1, Overdraft) VALUES ('好卡', 5, 25, 1, 10000)")
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardName, StatementDay, PayDay, MoneyType1, Overdraft) VALUES ('坏卡', 5, 25, 1, 10000)")
run_lumocard(success sql "INSERT INTO Balance (CardID, BalanceDate, Money, MoneyType, Type) VALUES (1, '2024-03-10 00:00:00', 100, 1, 2)")
run_lumocard(success sql "INSERT INTO Balance (CardID, BalanceDate, Money, MoneyType, Type) VALUES (2, '2024-03-10 00:00:00', 1e18, 1, 2)")
run_lumocard(failure --today 2024-06-20 build-pending)
if(NOT err MATCHES "坏卡" OR NOT err MATCHES "BalanceID 2" OR NOT out MATCHES "已生成 4 张帐单")
    message(FATAL_ERROR "bad card not named or good card not built: ${out} ${err}")
endif()
run_lumocard(success sql "SELECT CardID, COUNT(*) AS n FROM BillInfo GROUP BY CardID")
if(NOT out STREQUAL "CardID\tn\n1\t4\n")
    message(FATAL_ERROR "statements stored: [${out}]")
endif()

# Two processes writing at once (each reads before it writes, the case that used to fail at once
# with "database is locked"): both succeed and every row is there.
set(insert "INSERT INTO BankInfo (BankName) SELECT 'bulk' || (SELECT COUNT(*) FROM BankInfo) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT i FROM n) AS numbers")
run_lumocard(success sql "SELECT COUNT(*) AS n FROM BankInfo")
string(REGEX MATCH "[0-9]+" before "${out}")
execute_process(
    COMMAND ${LUMOCARD} --folder ${WORK} sql "${insert}"
    COMMAND ${LUMOCARD} --folder ${WORK} sql "${insert}"
    COMMAND ${LUMOCARD} --folder ${WORK} sql "${insert}"
    RESULTS_VARIABLE results ERROR_VARIABLE err)
if(NOT results STREQUAL "0;0;0")
    message(FATAL_ERROR "a writer failed (${results}): ${err}")
endif()
run_lumocard(success sql "SELECT COUNT(*) AS n FROM BankInfo")
math(EXPR expected "${before} + 60000")
if(NOT out STREQUAL "n\n${expected}\n")
    message(FATAL_ERROR "rows lost: [${out}], expected ${expected}")
endif()

# A restore keeps the book's protection: it needs the database password, and the restored copy comes
# under it, also when the backup was made before the book had a password.
run_lumocard(success backup ${WORK}/protected.MDB)
run_lumocard(success restore ${WORK}/protected.MDB)
unset(ENV{LUMOCARD_DB_PASSWORD})
run_lumocard(failure restore ${WORK}/protected.MDB)
if(NOT err MATCHES "LUMOCARD_DB_PASSWORD")
    message(FATAL_ERROR "restore without the password: ${err}")
endif()
execute_process(COMMAND ${LUMOCARD} --db ${WORK}/plain.mdb init RESULT_VARIABLE result)
execute_process(COMMAND ${LUMOCARD} --db ${WORK}/plain.mdb sql "INSERT INTO BankInfo (BankName) VALUES ('无密码')")
execute_process(COMMAND ${LUMOCARD} --db ${WORK}/plain.mdb backup ${WORK}/plain.MDB RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "backup of the plain book failed")
endif()
set(ENV{LUMOCARD_DB_PASSWORD} "s3cret 密码")
run_lumocard(success restore ${WORK}/plain.MDB)
run_lumocard(success sql "SELECT COUNT(*) AS n FROM BankInfo WHERE BankName = '无密码'")
expect_output("n\n1\n")
unset(ENV{LUMOCARD_DB_PASSWORD})
run_lumocard(failure sql "SELECT COUNT(*) FROM BankInfo")
if(NOT err MATCHES "密码错误")
    message(FATAL_ERROR "the restored book lost its password: ${err}")
endif()
