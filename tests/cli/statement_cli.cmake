# The statement commands of lumocard end to end: repay, split a statement, list, query; bad input
# fails with a message and stores nothing.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_lumocard expected_result)
    execute_process(COMMAND ${LUMOCARD} --folder ${WORK} --today 2024-04-20 ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expected_result STREQUAL "success" AND NOT result EQUAL 0)
        message(FATAL_ERROR "lumocard ${ARGN} failed (${result}): ${err}")
    elseif(expected_result STREQUAL "failure" AND (result EQUAL 0 OR err STREQUAL ""))
        message(FATAL_ERROR "lumocard ${ARGN} should have failed with a message: ${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_output expected)
    if(NOT out STREQUAL "${expected}")
        message(FATAL_ERROR "unexpected output:\n[${out}]\nexpected:\n[${expected}]")
    endif()
endfunction()

run_lumocard(success ${LUMOCARD_INIT})
run_lumocard(success add-card --name 工行卡 --no 6222 --holder 张三 --bank 中国工商银行 --statement-day 15 --pay-day 5 --limit 10000 --currency 1 --opened 2024-01-01)
run_lumocard(success sql "INSERT INTO Balance (CardID, Type, BalanceDate, Money, MoneyType) VALUES (1, 2, '2024-02-15 00:00:00', 1000.50, 1), (1, 2, '2024-03-15 00:00:00', 20, 1)")
run_lumocard(success create-bill 1 2024 3)
run_lumocard(success create-bill 1 2024 4)

run_lumocard(success statement-detail 1)
expect_output("BalanceID\tBalanceDate\tRecordDate\tBalanceTypeName\tMoney\tPosName\tMoneyTypeName\tIntegral\tTitle\tRemark\n1\t2024-02-15 00:00:00\t\t\t1000.50\t\t人民币\t\t\t\n")

# Bad input: nothing stored.
run_lumocard(failure repay 1 abc)
run_lumocard(failure repay 99 10)
run_lumocard(failure repay 1 10 --date 2024-02-30)
run_lumocard(failure bill-installment 1 --amount 600 --times 1)
run_lumocard(failure bill-installment 1 --amount 600 --times 37)
run_lumocard(failure bill-installment 1 --amount x --times 3)
run_lumocard(success sql "SELECT (SELECT COUNT(*) FROM RepaymentDetail) + (SELECT COUNT(*) FROM BillInstallmentDetail) AS n")
expect_output("n\n0\n")

run_lumocard(success repay 1 300.50 --date 2024-04-01 --by 李四 --remark 网银)
expect_output("ID\n1\n")
# More than the 700.00 still owed, or nothing, cannot be installed.
run_lumocard(failure bill-installment 1 --amount 800 --times 3)
if(NOT err MATCHES "800\\.00" OR NOT err MATCHES "700\\.00")
    message(FATAL_ERROR "the refusal names neither figure: [${err}]")
endif()
run_lumocard(failure bill-installment 1 --amount 0 --times 3)
run_lumocard(failure bill-installment 1 --amount -5 --times 3)
run_lumocard(success bill-installment 1 --amount 600 --fee 10 --times 3 --fee-at-once)
expect_output("InstallmentNo\tPayDate\tPayAmount\n1\t2024-05-05\t210.00\n2\t2024-06-05\t200.00\n3\t2024-07-05\t200.00\n")

run_lumocard(success statements 1)
# April bills the first installment (210.00) in full in its minimum payment.
expect_output("BillID\tBillYear\tBillMonth\tBillDate\tMoney1\tLastArreras\tInstalmentAmount\tAlreadyPay\tRetain\t最低还款\tPayDate\tIsPub\tIsPay\n2\t2024\t4\t2024-04-15\t20.00\t100.00\t\t\t330.00\t222.00\t2024-05-05\t1\t0\n1\t2024\t3\t2024-03-15\t1000.50\t0.00\t600.00\t300.50\t100.00\t40.05\t2024-04-05\t1\t0\n")

run_lumocard(success calendar --out ${WORK}/还款日历.ics --months 3)
expect_output("PayDate\tCardID\tCardName\tBillYear\tBillMonth\tRetain\t最低还款\n2024-05-05\t1\t工行卡\t2024\t4\t330.00\t222.00\n2024-06-05\t1\t工行卡\t2024\t5\t\t\n2024-07-05\t1\t工行卡\t2024\t6\t\t\n")
# Text reads drop the CR of CRLF: the line ends are checked on the bytes.
file(READ ${WORK}/还款日历.ics first_line HEX LIMIT 17)
file(READ ${WORK}/还款日历.ics ics)
string(REGEX MATCHALL "BEGIN:VEVENT" events "${ics}")
list(LENGTH events event_count)
if(NOT first_line STREQUAL "424547494e3a5643414c454e4441520d0a" OR NOT ics MATCHES "DTSTART;VALUE=DATE:20240505\n"
   OR NOT event_count EQUAL 3)
    message(FATAL_ERROR "unexpected calendar: [${ics}]")
endif()
run_lumocard(failure calendar --out ${WORK}/x.ics --months 0)
run_lumocard(failure calendar --months 3)

run_lumocard(failure min-payment-percent 1 abc)
run_lumocard(success min-payment-percent 1 5)
run_lumocard(success sql "SELECT MinPayment FROM BillInfo WHERE BillID = 2")
expect_output("MinPayment\n216.0\n")
run_lumocard(success min-payment-percent 1)

run_lumocard(success delete-repayment 1)
run_lumocard(success statements 1)
if(NOT out MATCHES "\n2\t2024\t4\t2024-04-15\t20.00\t400.50\t[^\n]*\t630.50\t")
    message(FATAL_ERROR "deleting the repayment did not refresh the later statement: [${out}]")
endif()

run_lumocard(success statement-query 2024 3)
expect_output("Tab\tBillID\tCardName\tOwner\tCardNo\tBillDate\tRetain\tPayDate\n已到帐单日\t1\t工行卡\t张三\t6222\t2024-03-15\t400.50\t2024-04-05\n已逾期卡\t1\t工行卡\t张三\t6222\t2024-03-15\t400.50\t2024-04-05\n")

# March is overdue and still owes; April falls due beyond the reminder days.
run_lumocard(success reminders)
expect_output("帐单提醒\nCardName\tBillDate\tMoney1\tTimes\tPayDate\n\n近日提醒\nAlertType\tAlertTitle\tBillID\tCardName\tPayDate\tRetain\tDaysToPay\tMinPayment\n逾期提醒\t2024-04-05为信用卡帐户:工行卡还款日,已逾期15天,尚欠400.50元,最低还款40.05元,请尽快还款!\t1\t工行卡\t2024-04-05\t400.50\t-15\t40.05\n")
# Ending the installment: May's and June's months, not yet billed, are owed again on March.
run_lumocard(success delete-bill-installment 1)
run_lumocard(success statements 1)
if(NOT out MATCHES "\n1\t2024\t3\t2024-03-15\t1000.50\t0.00\t200.00\t[^\n]*\t800.50\t")
    message(FATAL_ERROR "ending the installment did not bring its rest back: [${out}]")
endif()
run_lumocard(failure delete-bill-installment 2)
