# lumocard on a PostgreSQL server (LUMOCARD_TEST_SERVER): init --server on an empty database writes the
# folder's setting, later commands on the folder use the server, and a second init is refused.
if("$ENV{LUMOCARD_TEST_SERVER}" STREQUAL "")
    message("server tests skipped: LUMOCARD_TEST_SERVER is not set")
    return()
endif()
find_program(PSQL psql REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/runlumocard.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# An empty database of its own: a fresh schema every connection of the URI works in.
set(schema lumo_cli_init)
function(run_psql statement)
    execute_process(COMMAND ${PSQL} -q -v ON_ERROR_STOP=1 $ENV{LUMOCARD_TEST_SERVER} -c "${statement}"
        RESULT_VARIABLE result ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "psql ${statement}: ${err}")
    endif()
endfunction()
run_psql("DROP SCHEMA IF EXISTS ${schema} CASCADE; CREATE SCHEMA ${schema}")
if("$ENV{LUMOCARD_TEST_SERVER}" MATCHES "\\?")
    set(uri "$ENV{LUMOCARD_TEST_SERVER}&options=-csearch_path%3D${schema}")
else()
    set(uri "$ENV{LUMOCARD_TEST_SERVER}?options=-csearch_path%3D${schema}")
endif()

run_lumocard(success init --server ${uri})
if(NOT out MATCHES "已创建")
    message(FATAL_ERROR "init --server printed: ${out}")
endif()
file(GLOB settings ${WORK}/*.ini)
file(READ ${settings} text)
if(NOT text MATCHES "\\[Database\\]" OR NOT text MATCHES "Server=postgresql")
    message(FATAL_ERROR "the server is not in the folder's settings: ${text}")
endif()
if(EXISTS ${WORK}/LumoCreditCard.mdb)
    message(FATAL_ERROR "init --server made a database file")
endif()

# The folder's commands now read the server.
run_lumocard(success banks)
if(NOT out MATCHES "BankID\tBankName\n1\t中国工商银行\n")
    message(FATAL_ERROR "banks on the server: ${out}")
endif()

run_lumocard(failure init --server ${uri})
if(NOT err MATCHES "已有数据表")
    message(FATAL_ERROR "a second init was not refused as such: ${err}")
endif()

run_psql("DROP SCHEMA ${schema} CASCADE")
