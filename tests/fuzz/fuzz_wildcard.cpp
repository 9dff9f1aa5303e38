// Feeds any pattern and name to the wildcard match, and any pattern to the file browser's
// directory listing over a small folder of its own. Input: the pattern, a line feed, the name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "datafiles/file_list.h"
#include "platform/path.h"

namespace {

// The folder: results of both cases, a folder that matches "*.abr", a long name, a dot file.
const std::string& listing_folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/evoka-fuzz-list-XXXXXX";
        if (!mkdtemp(pattern)) return std::string();
        std::string dir = pattern;
        for (const char* name : {"26I22A00.ABR", "one.abr", ".hidden", "a-very-long-name.abr",
                                 "x?y*.abr", "26I22B00.TMP"}) {
            if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "w")) std::fclose(f);
        }
        mkdir((dir + "/sub.abr").c_str(), 0700);
        return dir;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (listing_folder().empty() || size > 2048) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view pattern = input.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    name_matches(pattern, name);
    if (!name_matches("*", name) || (!name.empty() && name_matches("", name))) __builtin_trap();
    if (name.find_first_of("*?") == std::string_view::npos && !name_matches(name, name))
        __builtin_trap();  // a name without wildcards matches itself

    const std::string plain(pattern.substr(0, pattern.find('\0')));
    const std::string in_folder = listing_folder() + "/" + plain;
    const int count = count_files(in_folder.c_str());
    count_files(plain.c_str());
    constexpr int width = 12, slots = 4;
    char table[slots * (width + 1)];
    std::memset(table, '#', sizeof table);
    const int filled = list_files(in_folder.c_str(), 1, 1 + slots, table, width);
    if (count < 0 || filled < 0 || filled > slots || filled > count) __builtin_trap();
    for (int i = 0; i < filled; ++i)
        if (table[i * (width + 1) + width] != '\0') __builtin_trap();
    return 0;
}
