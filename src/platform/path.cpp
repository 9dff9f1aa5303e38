// POSIX implementation of the path conventions.
#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

bool path_exists(const char* name) {
    struct stat st;
    return name && name[0] && stat(name, &st) == 0;
}

bool path_same_file(const char* a, const char* b) {
    struct stat sa, sb;
    if (!a || !b || stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool path_has_directory(std::string_view name) {
    return name.find(path_separator) != std::string_view::npos;
}

std::string_view path_directory(std::string_view name) {
    std::size_t slash = name.rfind(path_separator);
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
}

bool path_remove(const char* name) {
    return unlink(name) == 0 || !path_exists(name);
}

const char* environment_value(const char* variable) {
    return std::getenv(variable);
}

bool name_matches(std::string_view pattern, std::string_view name) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // Greedy matching that remembers the last star: no recursion, whatever the pattern.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
