// The entry point's choice of the client-area size.
#include <gtest/gtest.h>

#include <vector>

#include "ui/window_sizing.h"

namespace {

TEST(window_sizing, DesktopWidthAndTheSizedRecordOption) {
    struct sizing_case {
        int desktop;
        std::vector<const char*> args;
        int width, height;
    };
    const sizing_case cases[] = {
        {1920, {}, 1024, 768},
        {1025, {}, 1024, 768},
        {1024, {}, 800, 600},
        {801, {}, 800, 600},
        {800, {}, 640, 480},
        {320, {}, 640, 480},
        {640, {"-r1024"}, 1024, 768},
        {1920, {"-r640"}, 640, 480},
        {1920, {"-r1000"}, 1000, 750},
        {1920, {"-r1001"}, 1001, 750},  // N*3/4 in integers
        {1920, {"-r639"}, 1024, 768},
        {1920, {"-r"}, 1024, 768},
        {1920, {"-rx800"}, 1024, 768},
        {1920, {"-R1200"}, 1024, 768},
        {1920, {"r1200"}, 1024, 768},
        {1920, {"-r8192"}, 8192, 6144},
        {1920, {"-r8193"}, 1024, 768},
        {1920, {"-r99999999999999999999"}, 1024, 768},
        {1920, {"-r1200", "file.abr", "-r700"}, 700, 525},
        {1920, {"-r700", "-r5"}, 700, 525},
    };
    for (const sizing_case& c : cases) {
        std::vector<const char*> argv{"wevoka"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const window_size s =
            choose_window_size(c.desktop, static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(s.width, c.width) << c.desktop << " " << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(s.height, c.height) << c.desktop << " " << (c.args.empty() ? "" : c.args[0]);
    }
    const char* program_only[] = {"-r900"};
    EXPECT_EQ(choose_window_size(1920, 1, program_only).width, 1024) << "argv[0] is the program";
}

}  // namespace
