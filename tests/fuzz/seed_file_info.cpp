// Writes the seeds of fuzz_file_info into the folder given: the ABR, CAL and token seeds, a BIN
// file and a sweep header, each by the program's own writers.
#include <string>

#include "../datafiles/bin_sample.h"
#include "datafiles/sweep_header.h"
#include "seed_files.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    int failed = write_data_seeds(dir);
    failed |= write_sample_bin((dir + "/list.bin").c_str(), 16, 2);
    sweep_header h{};
    h.level = 60;
    h.size = 64;
    h.sweeps = 8;
    h.rate = 20000;
    h.channels = 3;
    h.sensitivity = 1;
    unsigned char bytes[sweep_header_max];
    sweep_encode_header(bytes, h);
    const int handle = file_create((dir + "/header.swp").c_str());
    failed |= handle < 0 || file_write(handle, bytes, sizeof bytes) != sizeof bytes;
    if (handle >= 0) failed |= file_close(handle);
    return failed;
}
