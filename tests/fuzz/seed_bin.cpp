// Writes the seeds of fuzz_bin with the program's BIN writer into the folder given.
#include <string>

#include "../datafiles/bin_sample.h"
#include "reset_all.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    reset_all();
    const std::string dir = argv[1];
    int failed = write_sample_bin((dir + "/two.bin").c_str(), 32, 2);
    failed |= write_sample_bin((dir + "/empty.bin").c_str(), 8, 0);
    failed |= write_sample_bin((dir + "/cut.bin").c_str(), 5, 3, false, 44100);
    return failed;
}
