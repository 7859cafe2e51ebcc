# add_gtest_suite(NAME PROGRAM)
# Each GoogleTest program is one CTest test named after its suite, so that
# CTest's report stays narrow; on a failure GoogleTest's brief output names
# the failing cases and shows why.
function(add_gtest_suite name program)
    add_test(NAME ${name} COMMAND ${program})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT GTEST_BRIEF=1)
endfunction()
