# Creates a database with lumocard, queries it, and checks that errors fail the command.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)

run_lumocard(failure upgrade)
if(NOT err MATCHES "数据库文件不存在")
    message(FATAL_ERROR "missing database not reported: ${err}")
endif()

run_lumocard(success init)
if(NOT EXISTS ${WORK}/LumoCreditCard.mdb OR NOT IS_DIRECTORY ${WORK}/Cfg)
    message(FATAL_ERROR "init made no database or Cfg folder")
endif()
run_lumocard(failure init)

run_lumocard(success sql "SELECT TradeCode, TradeName FROM POS_Trade WHERE TradeCode = '5411'")
if(NOT out STREQUAL "TradeCode\tTradeName\n5411\t大型仓储式超级市场\n")
    message(FATAL_ERROR "unexpected sql output: [${out}]")
endif()

run_lumocard(success sql "INSERT INTO BankInfo (BankName) VALUES ('测试银行')")
run_lumocard(success upgrade)
run_lumocard(success sql "SELECT count(*) AS n FROM BankInfo WHERE BankName = '测试银行'")
if(NOT out STREQUAL "n\n1\n")
    message(FATAL_ERROR "row written through sql not found: [${out}]")
endif()

run_lumocard(failure sql "SELECT * FROM NoSuchTable")
if(NOT err MATCHES "no such table")
    message(FATAL_ERROR "engine message missing: ${err}")
endif()
