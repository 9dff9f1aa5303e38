// The file browser's directory listing.
#include "datafiles/file_list.h"

#include <cstring>
#include <string>

#include "platform/file_io.h"

namespace {

struct listing {
    int first, last, width;
    char* table;
    int filled;
};

void take_entry(int position, const char* name, void* context) {
    auto& l = *static_cast<listing*>(context);
    if (position < l.first || position >= l.last) return;
    char* slot = l.table + static_cast<std::size_t>(position - l.first) * (l.width + 1);
    std::size_t n = std::strlen(name);
    if (n > static_cast<std::size_t>(l.width)) n = static_cast<std::size_t>(l.width);
    std::memset(slot, ' ', static_cast<std::size_t>(l.width));
    std::memcpy(slot, name, n);
    slot[l.width] = '\0';
    ++l.filled;
}

std::string bounded(const char* pattern) {
    std::string p(pattern ? pattern : "");
    if (p.size() > file_pattern_max) p.resize(file_pattern_max);
    return p;
}

}  // namespace

int count_files(const char* pattern) {
    return directory_matches(bounded(pattern).c_str(), nullptr, nullptr);
}

int list_files(const char* pattern, int first, int last, char* table, int width) {
    if (!table || width < 0 || first < 0 || last <= first) return 0;
    listing l{first, last, width, table, 0};
    directory_matches(bounded(pattern).c_str(), take_entry, &l);
    return l.filled;
}
