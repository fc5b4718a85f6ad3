# The transaction commands of lumocard: what they store, what they list, and bad input refused
# with a message and nothing stored.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_lumocard expected_result)
    execute_process(COMMAND ${LUMOCARD} --folder ${WORK} --today 2024-04-20 ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expected_result STREQUAL "success" AND NOT result EQUAL 0)
        message(FATAL_ERROR "lumocard ${ARGN} failed (${result}): ${err}")
    elseif(NOT expected_result STREQUAL "success" AND (result EQUAL 0 OR NOT err MATCHES "${expected_result}"))
        message(FATAL_ERROR "lumocard ${ARGN} should have failed with '${expected_result}' (${result}): ${out} ${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_output expected)
    if(NOT out STREQUAL "${expected}")
        message(FATAL_ERROR "unexpected output:\n[${out}]\nexpected:\n[${expected}]")
    endif()
endfunction()

run_lumocard(success ${LUMOCARD_INIT})
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout) VALUES ('工行卡', '6222', '张三', '工商银行', 1, 10000, 15, 0, 5, 0), ('旧卡', '6223', '李四', '农业银行', 1, 5000, 10, 0, 5, 1)")
run_lumocard(success sql "INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('超市POS', 0.0078, 25)")

run_lumocard(success add-transaction --card 1 --date "2024-04-02 15:00:00" --amount 100 --pos 1 --title "O'Brien 5%" --points-multiple 2)
expect_output("1\n")
run_lumocard(success add-transaction --card 1 --date "2024-04-30 23:59:00" --amount 5000 --pos 1 --owner "王_五")
expect_output("2\n")

run_lumocard("交易帐户不存在" add-transaction --card 9 --date 2024-04-02 --amount 1)
run_lumocard("交易帐户已注销" add-transaction --card 2 --date 2024-04-02 --amount 1)
foreach(amount 12x "1,50" "-5-" "(-5)" nan inf 1e5 1.234)
    string(REGEX REPLACE "([().])" "\\\\\\1" pattern "${amount}")
    run_lumocard("金额不是有效的数字: ${pattern}\n" add-transaction --card 1 --date 2024-04-02 --amount "${amount}")
endforeach()
run_lumocard("交易日期无效" add-transaction --card 1 --date 2024-02-30 --amount 1)
run_lumocard("POS机不存在" add-transaction --card 1 --date 2024-04-02 --amount 1 --pos 7)
run_lumocard("请输入交易日期" add-transaction --card 1 --amount 1)
# Today is 2024-04-20: a year ahead is the latest date, and 1900 the earliest.
run_lumocard("交易日期不能晚于2025-04-20（输入的是2025-04-21）" add-transaction --card 1 --date 2025-04-21 --amount 1)
run_lumocard("交易日期不能晚于2025-04-20（输入的是2042-04-02）" edit-transaction 1 --date 2042-04-02)
run_lumocard("交易日期不能早于1900-01-01（输入的是1899-12-31）" add-transaction --card 1 --date 1899-12-31 --amount 1)
string(REPEAT "长" 101 too_long_title)
run_lumocard("交易描述不能超过100个字符" add-transaction --card 1 --date 2024-04-02 --amount 1 --title "${too_long_title}")
string(REPEAT "x" 256 too_long_remark)
run_lumocard("备注不能超过255个字符" edit-transaction 1 --remark "${too_long_remark}")
run_lumocard("交易帐户已注销" edit-transaction 1 --card 2)
run_lumocard(success sql "SELECT COUNT(*) AS n, SUM(CardID) AS cards FROM Balance")
expect_output("n\tcards\n2\t2\n")
run_lumocard(success sql "SELECT BalanceDate, COALESCE(Remark, '') AS Remark FROM Balance WHERE BalanceID = 1")
expect_output("BalanceDate\tRemark\n2024-04-02 15:00:00\t\n")

set(header "BalanceID\tCardName\tBalanceDate\tMoney\tTotalRate\tAccountMoney\tIntegral\n")
run_lumocard(success transactions --from 2024-04-01 --to 2024-04-30)
expect_output("${header}1\t工行卡\t2024-04-02 15:00:00\t100.00\t0.78\t99.22\t200\n2\t工行卡\t2024-04-30 23:59:00\t5000.00\t25.00\t4975.00\t5000\n")
run_lumocard(success transactions --title "5%")
expect_output("${header}1\t工行卡\t2024-04-02 15:00:00\t100.00\t0.78\t99.22\t200\n")
run_lumocard(success transactions --owner "_" --card 1)
expect_output("${header}2\t工行卡\t2024-04-30 23:59:00\t5000.00\t25.00\t4975.00\t5000\n")

# Only the given fields change; the statement the row left is refreshed too.
run_lumocard(success edit-transaction 1 --date "2024-04-16 10:00:00" --pos 0)
run_lumocard(success sql "SELECT Money, Rate, TotalRate, Integral, Title FROM Balance WHERE BalanceID = 1")
expect_output("Money\tRate\tTotalRate\tIntegral\tTitle\n100.0\t\t\t200\tO'Brien 5%\n")
run_lumocard(success sql "SELECT BillMonth, Money1 FROM BillInfo ORDER BY BillMonth")
expect_output("BillMonth\tMoney1\n4\t0.0\n5\t5100.0\n")

run_lumocard(success delete-transaction 2)
run_lumocard(success sql "SELECT Balance, Integral, ThisYearTimes FROM CreditCardInfo WHERE CardID = 1")
expect_output("Balance\tIntegral\tThisYearTimes\n9900.0\t200\t1\n")
run_lumocard("不存在" delete-transaction 2)
# Scripts tell a missing row from other failures by the exit code.
execute_process(COMMAND ${LUMOCARD} --folder ${WORK} delete-transaction 2 RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 3 OR NOT err STREQUAL "消费记录不存在或已被删除。\n")
    message(FATAL_ERROR "a missing row should exit with 3 and its message: ${result} ${err}")
endif()

# A year ahead is still taken, and a text as long as its field.
string(REPEAT "长" 100 longest_title)
run_lumocard(success add-transaction --card 1 --date 2025-04-20 --amount 1 --title "${longest_title}")
expect_output("3\n")
