// Writes the seeds of fuzz_token with the program's own writers into the folder given.
#include "seed_files.h"

int main(int argc, char** argv) {
    return argc == 2 ? write_data_seeds(argv[1]) : 2;
}
