// Feeds any bytes to the inspection tool's two commands.
#include <cstdint>
#include <cstdio>

#include "datafiles/abr_file.h"
#include "datafiles/file_report.h"
#include "fuzz_input_file.h"

namespace {
void quiet(const char* const*, int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static const int ready = (abr_set_reporter(quiet), 0);
    (void)ready;
    std::string name = fuzz_input_file("report", data, size);
    report_show(name.c_str(), sink);
    report_csv(name.c_str(), sink);
    return 0;
}
