// The main routine of every test program: the program's records start as at start-up.
#include <gtest/gtest.h>

#include "reset_all.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    reset_all();
    return RUN_ALL_TESTS();
}
