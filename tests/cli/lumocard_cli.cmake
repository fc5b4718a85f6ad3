# Creates a database with lumocard, queries it, and checks that errors fail the command.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run_lumocard(failure upgrade)
if(NOT err MATCHES "数据库文件不存在")
    message(FATAL_ERROR "missing database not reported: ${err}")
endif()

run_lumocard(success ${LUMOCARD_INIT})
if(LUMOCARD_ON_SERVER)
    file(READ ${WORK}/LumoCreditCard.ini settings)
    if(NOT settings MATCHES "\\[Database\\]\nServer=postgresql://")
        message(FATAL_ERROR "init did not lead the folder to the server: [${settings}]")
    endif()
elseif(NOT EXISTS ${WORK}/LumoCreditCard.mdb OR NOT IS_DIRECTORY ${WORK}/Cfg)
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

# Each engine words a failure its own way, the server's read as the file's do: one line, without a
# severity, the statement's position or a hint.
if(LUMOCARD_ON_SERVER)
    set(failures
        "SELECT * FROM NoSuchTable|relation \"nosuchtable\" does not exist"
        "SELEC 1|syntax error at or near \"SELEC\""
        "INSERT INTO BankInfo (BankID, BankName) VALUES (1, 'x')|unique constraint \"bankinfo_pkey\": Key \\(bankid\\)=\\(1\\) already exists")
else()
    set(failures
        "SELECT * FROM NoSuchTable|no such table"
        "SELEC 1|near \"SELEC\": syntax error"
        "INSERT INTO BankInfo (BankID, BankName) VALUES (1, 'x')|UNIQUE constraint failed: BankInfo.BankID")
endif()
foreach(failure IN LISTS failures)
    string(REPLACE "|" ";" parts "${failure}")
    list(GET parts 0 statement)
    list(GET parts 1 expected)
    run_lumocard(failure sql "${statement}")
    string(STRIP "${err}" err)
    if(NOT err MATCHES "${expected}" OR err MATCHES "\n|ERROR:|LINE 1")
        message(FATAL_ERROR "sql ${statement}: engine message missing or not plain: [${err}]")
    endif()
endforeach()
