# Whole-database copies through lumocard: every table arrives with its rows and sums, a target that
# holds data is refused, and a database file, a program folder and a new file all name an end.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/folder)

include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)

run_lumocard(success init)
run_lumocard(success sql "INSERT INTO CreditCardInfo (CardID, CardName, Balance) VALUES (5, '招行卡', -12.3456)")
run_lumocard(success sql "INSERT INTO Balance (BalanceID, CardID, Title, Money) VALUES (9, 5, '超市', 100.01)")
run_lumocard(success sql "INSERT INTO NoteMain (NoteID, Subject, Content) VALUES (3, '备忘', X'00FF41')")

run_lumocard(success copy --from ${WORK} --to ${WORK}/one.mdb)
set(first "${out}")
if(NOT first MATCHES "^表\t行数\t金额合计\n" OR NOT first MATCHES "\nBalance\t1\t100.0100\n"
   OR NOT first MATCHES "\nCreditCardInfo\t1\t-12.3456\n" OR NOT first MATCHES "\nNoteMain\t1\t0.0000\n")
    message(FATAL_ERROR "unexpected copy output: [${first}]")
endif()
run_lumocard(success --db ${WORK}/one.mdb sql "SELECT BalanceID, Title, Money FROM Balance")
expect_output("BalanceID\tTitle\tMoney\n9\t超市\t100.01\n")

# A copy of the copy (into a program folder) tells the same figures.
run_lumocard(success copy --from ${WORK}/one.mdb --to ${WORK}/folder)
if(NOT out STREQUAL first)
    message(FATAL_ERROR "the second copy differs: [${out}] from [${first}]")
endif()
if(NOT EXISTS ${WORK}/folder/LumoCreditCard.mdb)
    message(FATAL_ERROR "a program folder as the target did not get its database file")
endif()
run_lumocard(success --db ${WORK}/folder/LumoCreditCard.mdb sql "SELECT hex(Content) AS c FROM NoteMain")
expect_output("c\n00FF41\n")

# A database with data is never a target, and a bad command line changes nothing.
foreach(target ${WORK}/one.mdb ${WORK})
    execute_process(COMMAND ${LUMOCARD} --folder ${WORK} copy --from ${WORK}/folder --to ${target}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 4 OR NOT err MATCHES "已有数据" OR NOT out STREQUAL "")
        message(FATAL_ERROR "copy onto ${target} not refused (${result}): ${out} ${err}")
    endif()
endforeach()
foreach(arguments "--from;${WORK}" "--to;${WORK}/x.mdb" "--from;${WORK};--into;${WORK}/x.mdb")
    execute_process(COMMAND ${LUMOCARD} --folder ${WORK} copy ${arguments} RESULT_VARIABLE result ERROR_VARIABLE err)
    if(NOT result EQUAL 2 OR NOT err MATCHES "用法")
        message(FATAL_ERROR "copy ${arguments} gave ${result}: ${err}")
    endif()
endforeach()
run_lumocard(failure copy --from ${WORK}/missing.mdb --to ${WORK}/x.mdb)
file(GLOB left ${WORK}/x.mdb*)
if(left)
    message(FATAL_ERROR "left behind: ${left}")
endif()
