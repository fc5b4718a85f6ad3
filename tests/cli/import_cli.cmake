# lumocard import: counts on standard output, unreadable rows on standard error, the mapping kept per
# bank, and bad input refused with nothing stored.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)

# Fails unless the command fails with `message` on standard error.
function(expect_refused message)
    run_lumocard(failure ${ARGN})
    if(NOT err MATCHES "${message}")
        message(FATAL_ERROR "lumocard ${ARGN} should have said '${message}': ${err}")
    endif()
endfunction()

run_lumocard(success init)
# The bank name picks the column mapping.
run_lumocard(success banks add 工商银行)
run_lumocard(success add-card --name 工行卡 --no 6222 --holder 张三 --bank 工商银行 --statement-day 15 --pay-day 5 --limit 10000 --currency 1 --opened 2024-01-01)

expect_refused("交易帐户不存在" import --card 9 ${DATA}/bank-utf8.csv)
expect_refused("用法" import --card 1)
expect_refused("文件中没有数据" import --card 1 ${DATA}/empty.csv)
expect_refused("没有与此文件相符的列对应方案" import --card 1 ${DATA}/bank-utf8.csv --mapping 招商银行)
run_lumocard(success sql "SELECT COUNT(*) AS n FROM Balance")
expect_output("n\n0\n")

run_lumocard(success import --card 1 ${DATA}/bank-utf8.csv)
expect_output("Imported\tDuplicate\tRefused\n3\t1\t3\n")
if(NOT err MATCHES "第 6 行未导入: 交易日期无法识别: 2024-02-30" OR NOT err MATCHES "第 8 行未导入: 金额无法识别: 12x")
    message(FATAL_ERROR "refused rows not listed: ${err}")
endif()
if(NOT EXISTS ${WORK}/Cfg/ImportMapping.ini)
    message(FATAL_ERROR "the mapping was not remembered")
endif()
run_lumocard(success sql "SELECT Type, Money, Title, Remark FROM Balance ORDER BY BalanceDate")
expect_output("Type\tMoney\tTitle\tRemark\n2\t1234.5\t超市购物\t家用\n2\t300.0\t加油站\t\n2\t50.0\t已登记的消费\t\n")
run_lumocard(success import --card 1 ${DATA}/bank-utf8.csv --mapping 工商银行)
expect_output("Imported\tDuplicate\tRefused\n0\t4\t3\n")

# A file past a limit, or one that never ends, is refused with the limit's message; a bad byte or an
# unbalanced quote costs only its line.
expect_refused("不是普通文件" import --card 1 /dev/zero)
file(WRITE ${WORK}/far.csv "交易日期,交易金额\n2024-05-01,\"")
string(REPEAT "9" 10001 long)
file(APPEND ${WORK}/far.csv "${long}\"\n")
expect_refused("第 2 行有单元格超过 10000 个字符" import --card 1 ${WORK}/far.csv)
file(WRITE ${WORK}/quote.csv "交易日期,交易摘要,交易金额\n2024-05-02,\"书店,8.00\n2024-05-03,花店,9.00\n2024-05-04,药店,\"(-5)\"\n")
run_lumocard(success import --card 1 ${WORK}/quote.csv)
expect_output("Imported\tDuplicate\tRefused\n1\t0\t2\n")
if(NOT err MATCHES "第 2 行未导入: 引号不成对" OR NOT err MATCHES "第 4 行未导入: 金额无法识别: \\(-5\\)")
    message(FATAL_ERROR "refused lines not listed: ${err}")
endif()
