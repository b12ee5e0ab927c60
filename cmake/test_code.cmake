# How test code is compiled (the test files, not the code under test).
#
# Test code is compiled without optimisation in every configuration: the code under test keeps
# the configuration's optimisation and does the work, while a test file compiles in about half
# the time at -O0. The test files of a folder also share one
# precompiled header (GoogleTest and the standard headers they use most; Qt for the window
# tests), made once per configuration by the folder's test main, so each file no longer parses
# them itself.

# The headers of the shared precompiled header of the unit tests.
set(MURMEL_TEST_PCH_HEADERS <gtest/gtest.h> <string> <vector> <cstdint> <cstdio> <cstdlib>
  <cstring> <cmath> <algorithm> <thread> <sys/stat.h> <sys/wait.h> <unistd.h>)
# The window tests' header adds the Qt classes most of them use (not whole modules: a header
# of all of QtWidgets and QtTest takes half as long again to make and to load).
set(MURMEL_GUI_TEST_PCH_HEADERS ${MURMEL_TEST_PCH_HEADERS} <QApplication> <QTest> <QImage>
  <QPushButton> <QDialog> <QAction> <QLineEdit> <QLabel> <QComboBox> <QMenu> <QMenuBar>
  <QProcess> <QFileInfo> <QDir> <QElapsedTimer> <QStandardPaths> <QTimer>)

# Under AddressSanitizer and UBSan the test code is not instrumented either (that doubles a
# test file's compile time even at -O0): the code under test is, and the runtime is linked in,
# so every access the code under test makes is still checked. ThreadSanitizer keeps the test
# code instrumented: synchronisation it cannot see (a test's own atomics and locks) would be
# reported as races.
function(murmel_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  if(MURMEL_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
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
