// Writes the seeds of fuzz_file_report with the program's own writers into the folder given:
// the token and ABR files, and BIN files.
#include "../datafiles/bin_sample.h"
#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    int failed = write_data_seeds(dir);
    failed |= write_sample_bin((dir + "/list.bin").c_str(), 16, 2);
    failed |= write_sample_bin((dir + "/cut.bin").c_str(), 8, 1, false);
    return failed;
}
