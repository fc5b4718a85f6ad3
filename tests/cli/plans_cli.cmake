# Installment plans and points exchanges through lumocard, as a script would use them.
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
        message(FATAL_ERROR "expected [${expected}], got [${out}]")
    endif()
endfunction()

run_lumocard(success ${LUMOCARD_INIT})
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardName, CardNo, MoneyType1, MoneyType2, SendDate, Overdraft,
    StatementDay, IsMonthEnd, PayDay, IsLogout, StartIntegral) VALUES ('工行卡', '6222', 1, 0, '2020-01-01 00:00:00',
    10000, 15, 0, 5, 0, 3000)")

# Bad input is refused and leaves nothing behind.
run_lumocard(failure add-plan --card 1 --date 2024-02-10 --amount 6000 --times 0)
run_lumocard(failure add-plan --card 1 --date 2024-02-10 --amount 6000 --times 3 --monthly-rate abc)
run_lumocard(failure add-plan --card 9 --date 2024-02-10 --amount 6000 --times 3)
run_lumocard(failure exchange-points --card 1 --date 2024-04-01 --points 1.5)
foreach(refused "2025-04-21;分期日期不能晚于2025-04-20（输入的是2025-04-21）"
                "1899-12-31;分期日期不能早于1900-01-01（输入的是1899-12-31）")
    list(GET refused 0 date)
    list(GET refused 1 message)
    run_lumocard(failure add-plan --card 1 --date ${date} --amount 6000 --times 3)
    if(NOT err MATCHES "${message}")
        message(FATAL_ERROR "add-plan --date ${date}: expected '${message}', got '${err}'")
    endif()
endforeach()
string(REPEAT "备" 256 too_long_remark)
run_lumocard(failure add-plan --card 1 --date 2024-02-10 --amount 6000 --times 3 --remark "${too_long_remark}")
if(NOT err MATCHES "备注不能超过255个字符")
    message(FATAL_ERROR "add-plan with a long remark: got '${err}'")
endif()
run_lumocard(success sql "SELECT (SELECT COUNT(*) FROM InstallmentPlan) + (SELECT COUNT(*) FROM IntegralChange) AS n")
expect_output("n\n0\n")

run_lumocard(success add-plan --card 1 --date 2024-02-10 --amount 6000 --times 12 --monthly-rate 0.6)
expect_output("PlanID\n1\n")
run_lumocard(success sql "SELECT Charge, COUNT(*) AS n FROM InstallmentPlan, Balance WHERE OperType = 101 AND PriKey = PlanID GROUP BY Charge")
expect_output("Charge\tn\n432.0\t3\n")

run_lumocard(success exchange-points --card 1 --date 2024-04-01 --points 5000 --goods 电饭煲)
expect_output("ChangeID\n1\n")
run_lumocard(success edit-exchange 1 --points 1000)
run_lumocard(success sql "SELECT Integral FROM CreditCardInfo")
expect_output("Integral\n3608\n") # 3000 + 3 × 536 − 1000

run_lumocard(success delete-plan 1)
run_lumocard(success plans)
expect_output("PlanID\tCardID\tCardName\tPlanDate\tTotalMoney\tTimes\tCharge\tIsOnePay\tEndDate\tLastDate\tPostedTimes\tPostedSum\tRemainingTimes\tRemainingMoney\tRemark\n")
run_lumocard(success sql "SELECT COUNT(*) AS n FROM Balance WHERE OperType = 101")
expect_output("n\n3\n")
