// POSIX implementation of the path conventions.
#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

bool path_exists(const char* name) {
    struct stat st;
    return name && name[0] && stat(name, &st) == 0;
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
