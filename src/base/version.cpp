// The version banner.
#include "base/version.h"

void print_version_banner(std::FILE* out) {
    std::fprintf(out, "%s\n%s\n", version_banner, owner_line);
}
