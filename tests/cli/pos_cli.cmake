# POS terminals, industries and savings cards through lumocard: output, refusals that store nothing.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect_output expected)
    if(NOT out STREQUAL "${expected}")
        message(FATAL_ERROR "expected [${expected}], got [${out}]")
    endif()
endfunction()

run_lumocard(success ${LUMOCARD_INIT})
run_lumocard(success sql "UPDATE POS_Trade SET Rate = 0.78, TopCost = 0 WHERE TradeCode = '5411'")

# The industry list stores a zero cap as none; its search takes a quote literally.
run_lumocard(success industries --search 5411)
expect_output("TradeID\tTradeCode\tTradeName\tRate\tTopCost\n237\t5411\t大型仓储式超级市场\t0.78\t\n")
run_lumocard(success industries --search "'")
expect_output("TradeID\tTradeCode\tTradeName\tRate\tTopCost\n")

# Rate and cap come from the industry unless given.
run_lumocard(success add-pos --name "一号机" --industry 5411)
expect_output("PosID\n1\n")
run_lumocard(success add-pos --name "二号机" --industry 5411 --rate 0.0125 --cap 25 --remark "it's")
expect_output("PosID\n2\n")
run_lumocard(success pos-terminals)
expect_output("PosID\tPosName\tTradeName\tMCCID\tRate\tTopCost\tIsRetired\tRemark\n1\t一号机\t大型仓储式超级市场\t5411\t0.0078\t\t\t\n2\t二号机\t大型仓储式超级市场\t5411\t0.0125\t25\t\tit's\n")

# Refusals: each names the fault and stores nothing.
foreach(case "--name;三号机;--industry;5411;--rate;0.78|78.00%"
             "--name;三号机;--industry;5411;--cap;-1|封顶费用不能为负数"
             "--name; ;--industry;5411|POS机名称不能为空"
             "--name;三号机;--industry;0000|找不到行业MCCID"
             "--name;三号机;--industry;5411;--rate;abc|费率不是有效的数字"
             "--name;三号机;--industry;5411;--rate;nan|费率不是有效的数字: nan"
             "--name;三号机;--industry;5411;--rate;inf|费率不是有效的数字: inf"
             "--name;三号机;--industry;5411;--rate;1e-3|费率不是有效的数字: 1e-3"
             "--name;三号机;--industry;5411;--cap;2,5|封顶费用不是有效的金额: 2,5")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts -1 expected)
    list(REMOVE_AT parts -1)
    run_lumocard(failure add-pos ${parts})
    if(NOT err MATCHES "${expected}")
        message(FATAL_ERROR "add-pos ${parts}: expected ${expected}, got ${err}")
    endif()
endforeach()
run_lumocard(success sql "SELECT COUNT(*) AS n FROM PosInfo")
expect_output("n\n2\n")

run_lumocard(success add-savings-card --no 6222 --owner 张三 --bank 1)
expect_output("CardID\n1\n")
run_lumocard(failure add-savings-card --no 6228 --owner 李四 --bank 9999)
run_lumocard(failure add-savings-card --owner 李四)
run_lumocard(success savings-cards)
if(NOT out MATCHES "^CardID\tOwner\tCardNo\tBankID\tBankName\tRemark\n1\t张三\t6222\t1\t[^\t\n]+\t\n$")
    message(FATAL_ERROR "unexpected savings-cards output: [${out}]")
endif()

run_lumocard(success bind-pos 1 2)
expect_output("ID\n1\n")
run_lumocard(failure bind-pos 1 2)
if(NOT err MATCHES "已绑定")
    message(FATAL_ERROR "second binding not refused: ${err}")
endif()
run_lumocard(failure bind-pos 1 99)
run_lumocard(success pos-bindings 1)
expect_output("ID\tPosID\tPosName\n1\t2\t二号机\n")

# Deleting a terminal takes its bindings along.
run_lumocard(success delete-pos 2)
run_lumocard(failure delete-pos 2)
run_lumocard(success sql "SELECT COUNT(*) AS n FROM SavingsCard_POS")
expect_output("n\n0\n")
run_lumocard(success bind-pos 1 1)
run_lumocard(success unbind-pos 2)
run_lumocard(failure unbind-pos 2)

# A terminal with transactions is not deleted but retired: no new swipes on it, its takings stay in
# the statistic, and the row it is on keeps it; reactivated it takes swipes again.
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardName, CardNo, Owner, BankName, MoneyType1, Overdraft, StatementDay, IsMonthEnd, PayDay, IsLogout) VALUES ('工行卡', '6222', '张三', '工商银行', 1, 10000, 15, 0, 5, 0)")
run_lumocard(success add-transaction --card 1 --date 2024-04-02 --amount 1000 --pos 1)
expect_output("1\n")
run_lumocard(failure delete-pos 1)
if(NOT err MATCHES "一号机.*1笔交易.*停用")
    message(FATAL_ERROR "deleting a used terminal not refused by name: ${err}")
endif()
run_lumocard(success retire-pos 1)
run_lumocard(success sql "SELECT PosName, IsRetired FROM PosInfo WHERE PosID = 1")
expect_output("PosName\tIsRetired\n一号机\t1\n")
run_lumocard(failure add-transaction --card 1 --date 2024-04-03 --amount 10 --pos 1)
if(NOT err MATCHES "POS机已停用")
    message(FATAL_ERROR "a swipe on a retired terminal not refused: ${err}")
endif()
run_lumocard(success edit-transaction 1 --amount 900)
run_lumocard(success stats pos --from 2024-04-01 --to 2024-04-30)
if(NOT out MATCHES "一号机")
    message(FATAL_ERROR "the retired terminal left the POS statistic: [${out}]")
endif()
run_lumocard(success reactivate-pos 1)
run_lumocard(success add-transaction --card 1 --date 2024-04-03 --amount 10 --pos 1)
foreach(bad "retire-pos;99" "reactivate-pos;x" "retire-pos")
    run_lumocard(failure ${bad})
endforeach()
