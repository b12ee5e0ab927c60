# How test code is compiled (the test files, not the code under test).
#
# Test code is compiled without optimisation in every configuration: the code under test keeps
# the configuration's optimisation and does the work, while a test file compiles in about half
# the time at -O0 (a third under the sanitizers). The test files of a folder also share one
# precompiled header (GoogleTest and the standard headers they use most; Qt for the window
# tests), made once per configuration by the folder's test main, so each file no longer parses
# them itself.

# The headers of the shared precompiled header of the unit tests.
set(MURMEL_TEST_PCH_HEADERS <gtest/gtest.h> <string> <vector> <cstdint> <cstdio> <cstdlib>
  <cstring> <cmath> <algorithm> <thread> <sys/stat.h> <sys/wait.h> <unistd.h>)
# The window tests' header adds Qt's widgets and test library.
set(MURMEL_GUI_TEST_PCH_HEADERS ${MURMEL_TEST_PCH_HEADERS} <QtWidgets> <QtTest>)

function(murmel_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# Makes `target` (a test main, compiled with exactly the test files' options) the one that
# builds the precompiled header of `headers`.
function(murmel_test_pch_host target)
  murmel_test_code(${target})
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

# A test file's target: compiled as test code, with the precompiled header of `host`.
function(murmel_test_target target host)
  murmel_test_code(${target})
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()
