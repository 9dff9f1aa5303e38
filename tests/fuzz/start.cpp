// Every fuzz target starts from the program's start-up state.
#include "reset_all.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reset_all();
    return 0;
}
