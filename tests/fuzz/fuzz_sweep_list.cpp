// Feeds any bytes to the sweep-file list reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/sweep_list.h"
#include "base/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/evoka-fuzz-swl-" + std::to_string(getpid()) + ".lst";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!open_sweep_list(path.c_str())) return 0;
    while (next_list_entry()) {
        std::size_t n = std::strlen(settings.Record_File);
        if (n == 0 || n > 127) __builtin_trap();
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(settings.Record_File[i]) <= ' ') __builtin_trap();
    }
    return 0;
}
