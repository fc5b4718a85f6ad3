# print-register: the register's rows into a PDF with the built-in, the default or a given layout;
# bad input refused with a message and no file.
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
# The type that stores bytes, as each backend names it.
if(LUMOCARD_ON_SERVER)
    set(BYTES BYTEA)
else()
    set(BYTES BLOB)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run_lumocard(success ${LUMOCARD_INIT})
run_lumocard(success add-card --name 工行卡 --no 6222 --holder 张三 --bank 中国工商银行 --statement-day 15 --pay-day 5 --limit 10000 --currency 1 --opened 2024-01-01)
foreach(day 02 03 04 05 06)
    run_lumocard(success add-transaction --card 1 --date "2024-04-${day} 10:00:00" --amount 10 --title "午餐")
endforeach()

run_lumocard(success print-register ${WORK}/all.pdf)
expect_output("File\tPages\tRows\n${WORK}/all.pdf\t1\t5\n")
run_lumocard(success print-register ${WORK}/some.pdf --from 2024-04-03 --to 2024-04-04)
expect_output("File\tPages\tRows\n${WORK}/some.pdf\t1\t2\n")

# A default layout with two rows a page is used without being named.
run_lumocard(success sql "INSERT INTO ReportList (ReportTypeID, TwoTypeID, ReportName, ReportContent, IsDefault, PrintRowCount) VALUES (1, 1, '两行', CAST('{\"format\":\"LumoReportLayout\",\"version\":1,\"title\":\"两行\",\"columns\":[{\"field\":\"Title\",\"caption\":\"描述\"}]}' AS ${BYTES}), 1, 2)")
run_lumocard(success print-register ${WORK}/default.pdf)
expect_output("File\tPages\tRows\n${WORK}/default.pdf\t3\t5\n")

# A damaged default is named, and the built-in layout prints.
run_lumocard(success sql "UPDATE ReportList SET ReportContent = CAST('garbage' AS ${BYTES})")
run_lumocard(success print-register ${WORK}/damaged.pdf)
expect_output("File\tPages\tRows\n${WORK}/damaged.pdf\t1\t5\n")
if(NOT err MATCHES "两行")
    message(FATAL_ERROR "the damaged layout is not named: ${err}")
endif()

foreach(bad "--layout;1" "--layout;x" "--from;2024-02-30" "--card;0" "--colour;red")
    run_lumocard(failure print-register ${WORK}/bad.pdf ${bad})
endforeach()
if(EXISTS ${WORK}/bad.pdf)
    message(FATAL_ERROR "a refused print wrote its file")
endif()
