// Feeds any bytes to the INI reader as a settings file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/ini_reader.h"
#include "base/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/evoka-fuzz-ini-" + std::to_string(getpid()) + ".ini";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    settings_reset();
    read_settings(path.c_str());
    // Every field the reader can write must stay within its buffer and its accepted range.
    if (settings.size < 1 || settings.size > max_test_points) __builtin_trap();
    if (settings.sweeps < 1 || settings.sweeps > max_sweeps_per_set) __builtin_trap();
    if (settings.Nmp < 1 || settings.Nmp > 31) __builtin_trap();
    if (printer.Label[sizeof printer.Label - 1] != '\0') __builtin_trap();
    return 0;
}
