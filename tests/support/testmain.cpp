#include <gtest/gtest.h>

#include "platform/screen.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Death tests fork; the threadsafe style re-executes the binary, which is what
    // ThreadSanitizer and threads started by earlier tests need.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    screenInit(80, 25);
    return RUN_ALL_TESTS();
}
