// Writes the seeds of fuzz_stimulus into the folder given: stimulus files made byte by byte and
// a token file whose first record holds the samples.
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/le.h"
#include "datafiles/token_file.h"
#include "reset_all.h"
#include "stimulus/stimulus_file.h"

namespace {

int write_stimulus(const std::string& path, int blocks, int present, int exponent, int mantissa) {
    std::vector<unsigned char> bytes(stim_file_header_bytes + present * 512u, 0);
    le_put_i16(bytes.data() + sfh_blocks, blocks);
    le_put_i16(bytes.data() + sfh_exponent, exponent);
    le_put_i16(bytes.data() + sfh_mantissa, mantissa);
    le_put_i16(bytes.data() + sfh_magic, token_magic);
    for (int t = 0; t < present * 256; ++t)
        le_put_i16(bytes.data() + stim_file_header_bytes + 2 * t, (t * 977) % 65536 - 32768);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    reset_all();
    const std::string dir = argv[1];
    int failed = write_stimulus(dir + "/three.stm", 3, 3, 1, 3200);
    failed |= write_stimulus(dir + "/short.stm", 4, 1, 0, 22050);
    failed |= write_stimulus(dir + "/empty.stm", 0, 0, 3, 48);
    token_file* f = tcreate((dir + "/record.tok").c_str());
    if (!f) return 1;
    token_set_layout(*f, 1, 600);
    le_put_i16(f->header + th_word_120, 1);
    le_put_i16(f->header + th_word_122, 4410);
    tinit(*f);
    std::vector<int16_t> words(768, 1234);
    twrite_record(words.data(), words.size(), 1, *f);
    tclose(f);
    return failed;
}
