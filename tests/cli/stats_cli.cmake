# lumocard stats: tab-separated tables under a header, amounts with two decimals, bad input refused.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run_lumocard(success ${LUMOCARD_INIT})
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardName, MoneyType1, MoneyType2, IsLogout) VALUES ('卡A', 1, 2, 0)")
run_lumocard(success sql "INSERT INTO PosInfo (PosName, Rate, TopCost) VALUES ('一号机', 0.01, 0)")
# The swipe with the fee the entry stores: 1% of 1234.50 to the cent.
run_lumocard(success sql "INSERT INTO Balance (CardID, Type, BalanceDate, BalanceTypeID, Money, MoneyType, PosID, TotalRate) VALUES (1, 2, '2024-03-31 23:59:00', 1, 1234.5, 1, 1, 12.35)")
run_lumocard(success sql "INSERT INTO Balance (CardID, Type, BalanceDate, BalanceTypeID, Money, MoneyType) VALUES (1, 2, '2024-04-01 00:00:00', 1, 10, 2)")
run_lumocard(success sql "INSERT INTO BillInfo (CardID, BillYear, BillMonth, Money1, Money2, Retain) VALUES (1, 2024, 3, 100.1, 0, 100.1)")
run_lumocard(success sql "INSERT INTO BillInfo (CardID, BillYear, BillMonth, BillDate, PayDate, Money1, Money2, LastArreras, AlreadyPay, Retain, Times, IsPub, IsPay) VALUES (1, 2024, 4, '2024-04-15 00:00:00', '2024-05-05 00:00:00', 50, 0, 100.1, 0, 150.1, 2, 1, 0)")

run_lumocard(success stats monthly 2024 3)
expect_output("MoneyType\tMoneyTypeName\tMoney\n1\t人民币\t100.10\n")
run_lumocard(success stats card --from 2024-03-01 --to 2024-03-31)
expect_output("CardID\tCardName\t人民币\n1\t卡A\t1234.50\n")
run_lumocard(success stats card --to 2024-04-01)
expect_output("CardID\tCardName\t人民币\t美元\n1\t卡A\t1234.50\t10.00\n")
run_lumocard(success stats pos --to 2024-03-31)
expect_output("PosName\tConsumeMoney\tTotalRate\tReceiveMoney\n一号机\t1234.50\t12.35\t1222.15\n")

# The April statement carries March's 100.10: the card owes 150.10, counted once.
run_lumocard(success stats unpaid)
expect_output("BillID\tCardName\tBillDate\tMoney1\tAlreadyPay\tRetain\tTimes\tPayDate\tIsPub\tNewDebt\n2\t卡A\t2024-04-15\t50.00\t0.00\t150.10\t2\t2024-05-05\t1\t50.00\n1\t卡A\t\t100.10\t0.00\t100.10\t0\t\t0\t100.10\n合计\t\t\t\t\t150.10\t\t\t\t150.10\n")

foreach(case "monthly;2024;13" "category;--from;2024-02-30" "card;--to" "pos;--from;2024-05-01;--to;2024-04-01"
             "savings;--card;x" "unpaid;--from;2024-01-01" "nothing")
    run_lumocard(failure stats ${case})
    if(err STREQUAL "" OR NOT out STREQUAL "")
        message(FATAL_ERROR "stats ${case}: expected a message and no table, got [${out}] [${err}]")
    endif()
endforeach()

# Amounts another program stored beyond the range show as such, and the statistic says it left them out.
run_lumocard(success sql "INSERT INTO Balance (CardID, Type, BalanceDate, BalanceTypeID, Money, MoneyType, PosID) VALUES (1, 2, '2024-03-15 10:00:00', 1, 999999999999999, 1, 1)")
run_lumocard(success stats card --from 2024-03-01 --to 2024-03-31)
expect_output("CardID\tCardName\t人民币\n1\t卡A\t1234.50\n")
if(NOT err MATCHES "有 1 个金额超出范围")
    message(FATAL_ERROR "the amount out of range was not reported: ${err}")
endif()
run_lumocard(success stats savings --to 2024-03-31)
if(NOT out MATCHES "\t超出范围\t" OR out MATCHES "922337203685477")
    message(FATAL_ERROR "the amount out of range was shown as a figure: ${out}")
endif()
