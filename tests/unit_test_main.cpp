// Entry point of every unit test executable: GoogleTest over the test files linked with it.
// It is compiled once for all of them, and it also makes their shared precompiled header
// (cmake/test_code.cmake).
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
