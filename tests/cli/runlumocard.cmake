# With LUMOCARD_TEST_SERVER set the test runs on that server: a work folder of its own beside the file
# run's, and a fresh database of its own there, which `run_lumocard(success ${LUMOCARD_INIT})` joins the
# folder to, so that every later command uses it.
if("$ENV{LUMOCARD_TEST_SERVER}" STREQUAL "")
    set(LUMOCARD_ON_SERVER FALSE)
    set(LUMOCARD_INIT init)
else()
    set(LUMOCARD_ON_SERVER TRUE)
    set(WORK ${WORK}-server)
    get_filename_component(test_name ${CMAKE_SCRIPT_MODE_FILE} NAME_WE)
    execute_process(COMMAND ${TEST_SERVER_DB} lumocard_${test_name}
        RESULT_VARIABLE result OUTPUT_VARIABLE server_uri ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "no database of this test's own on the test server: ${err}")
    endif()
    set(LUMOCARD_INIT init --server ${server_uri})
endif()

# run_lumocard(success|failure ARGS...): runs lumocard on ${WORK}, checks its exit, leaves out and err set.
function(run_lumocard expected_result)
    execute_process(COMMAND ${LUMOCARD} --folder ${WORK} ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expected_result STREQUAL "success" AND NOT result EQUAL 0)
        message(FATAL_ERROR "lumocard ${ARGN} failed (${result}): ${err}")
    elseif(expected_result STREQUAL "failure" AND result EQUAL 0)
        message(FATAL_ERROR "lumocard ${ARGN} should have failed: ${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

# Fails unless the last run printed exactly `expected`.
function(expect_output expected)
    if(NOT out STREQUAL "${expected}")
        message(FATAL_ERROR "expected [${expected}], got [${out}]")
    endif()
endfunction()
