# lumocard import: counts on standard output, refused and skipped rows on standard error with their
# line, a failure when nothing was stored, the options for what a file does not say, named formats,
# and bad input refused with nothing stored.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Fails unless the command fails with `message` on standard error.
function(expect_refused message)
    run_lumocard(failure ${ARGN})
    if(NOT err MATCHES "${message}")
        message(FATAL_ERROR "lumocard ${ARGN} should have said '${message}': ${err}")
    endif()
endfunction()

function(expect_err message)
    if(NOT err MATCHES "${message}")
        message(FATAL_ERROR "standard error should have said '${message}': ${err}")
    endif()
endfunction()

set(HEAD "Imported\tPurchases\tRefunds\tRepayments\tDuplicate\tRefused\tSkipped\tBlank\tHeadingLine\tSign\n")

run_lumocard(success ${LUMOCARD_INIT})
# The bank name picks the column mapping.
run_lumocard(success banks add 工商银行)
run_lumocard(success add-card --name 工行卡 --no 6222 --holder 张三 --bank 工商银行 --statement-day 15 --pay-day 5 --limit 10000 --currency 1 --opened 2024-01-01)

expect_refused("交易帐户不存在" import --card 9 ${DATA}/bank-utf8.csv)
expect_refused("用法" import --card 1)
expect_refused("文件中没有数据" import --card 1 ${DATA}/empty.csv)
expect_refused("没有此导入格式: 招商银行" import --card 1 ${DATA}/bank-utf8.csv --format 招商银行)
expect_refused("--sign 只能是" import --card 1 ${DATA}/bank-utf8.csv --sign both)
expect_refused("帐单月份无效" import --card 1 ${DATA}/bank-utf8.csv --statement-month 2024-13)
file(WRITE ${WORK}/statement.pdf "%PDF-1.4\n")
expect_refused("不支持的文件格式" import --card 1 ${WORK}/statement.pdf)
run_lumocard(success sql "SELECT COUNT(*) AS n FROM Balance")
expect_output("n\n0\n")

run_lumocard(success import --card 1 ${DATA}/bank-utf8.csv --save-format 工行明细)
expect_output("${HEAD}5\t4\t0\t1\t0\t2\t0\t0\t1\tpurchases-positive\n")
expect_err("第 6 行未导入: 交易日期无法识别: 2024-02-30")
expect_err("第 8 行未导入: 金额无法识别: 12x")
if(NOT EXISTS ${WORK}/Cfg/ImportFormats.ini)
    message(FATAL_ERROR "the format was not saved")
endif()
run_lumocard(success sql "SELECT Type, Money, Title, Remark FROM Balance ORDER BY BalanceDate, BalanceID")
expect_output("Type\tMoney\tTitle\tRemark\n2\t1234.5\t超市购物\t家用\n2\t300.0\t加油站\t\n2\t300.0\t加油站\t\n2\t50.0\t已登记的消费\t\n")
run_lumocard(success sql "SELECT ReplyDate, ReplyMoney, Remark FROM RepaymentDetail")
expect_output("ReplyDate\tReplyMoney\tRemark\n2024-04-05 00:00:00\t88.0\t还款退货\n")
# Everything is stored already: nothing stored is a failure, each row named.
run_lumocard(failure import --card 1 ${DATA}/bank-utf8.csv --format 工行明细)
expect_output("${HEAD}0\t0\t0\t0\t5\t2\t0\t0\t1\tpurchases-positive\n")
expect_err("第 5 行跳过: 与已有的消费记录")

# A title above the heading, a totals line and a blank line; year-less dates read with the month given.
file(WRITE ${WORK}/titled.csv "交易明细\n卡号: 6222 **** 0001\n交易日,交易摘要,金额\n03/02,书店,-8.00\n03/03,花店,-9.00\n03/04,退款 花店,3.00\n\n合计,,-14.00\n")
run_lumocard(failure import --card 1 ${WORK}/titled.csv)
expect_err("第 4 行未导入: 交易日期没有年份")
run_lumocard(success import --card 1 ${WORK}/titled.csv --statement-month 2024-03)
expect_output("${HEAD}3\t2\t1\t0\t0\t0\t1\t1\t3\tpurchases-negative\n")
expect_err("第 8 行跳过: 合计行")
run_lumocard(success sql "SELECT BalanceDate, Money FROM Balance WHERE Title IN ('书店', '花店', '退款 花店') ORDER BY BalanceDate")
expect_output("BalanceDate\tMoney\n2024-03-02 00:00:00\t8.0\n2024-03-03 00:00:00\t9.0\n2024-03-04 00:00:00\t-3.0\n")

# The heading given by line (a legend above it looks more like one), the sign flipped.
file(WRITE ${WORK}/plain.csv "日期,摘要,金额,备注\n日期,摘要,金额\n2024-03-10,一,5.00\n")
run_lumocard(success import --card 1 ${WORK}/plain.csv --header-row 2 --sign purchases-negative)
expect_output("${HEAD}1\t0\t1\t0\t0\t0\t0\t0\t2\tpurchases-negative\n")
expect_refused("第 9 行没有内容" import --card 1 ${WORK}/plain.csv --header-row 9)

# A file past a limit, or one that never ends, is refused with the limit's message; a bad byte or an
# unbalanced quote costs only its line.
expect_refused("不是普通文件" import --card 1 /dev/zero)
file(WRITE ${WORK}/far.csv "交易日期,交易金额\n2024-05-01,\"")
string(REPEAT "9" 10001 long)
file(APPEND ${WORK}/far.csv "${long}\"\n")
expect_refused("第 2 行有单元格超过 10000 个字符" import --card 1 ${WORK}/far.csv)
file(WRITE ${WORK}/quote.csv "交易日期,交易摘要,交易金额\n2024-05-02,\"书店,8.00\n2024-05-03,花店,9.00\n2024-05-04,药店,\"(-5)\"\n")
run_lumocard(success import --card 1 ${WORK}/quote.csv)
expect_output("${HEAD}1\t1\t0\t0\t0\t2\t0\t0\t1\tpurchases-positive\n")
expect_err("第 2 行未导入: 引号不成对")
expect_err("第 4 行未导入: 金额无法识别: \\(-5\\)")
