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
