// Shared by the data-file fuzz targets: the input bytes as a file the readers can open.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the bytes to a file of this process and returns its name ("" if it cannot be written).
inline std::string fuzz_input_file(const char* kind, const uint8_t* data, size_t size) {
    static const std::string path =
        std::string("/tmp/evoka-fuzz-") + kind + "-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}
