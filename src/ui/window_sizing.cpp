// The entry point's choice of the client-area size.
#include "ui/window_sizing.h"

#include <cctype>
#include <cstdio>

#include "platform/path.h"
#include "platform/window.h"
#include "platform/window_headless.h"
#include "ui/event_script.h"
#include "ui/events.h"

namespace {

// The number after "-r", or -1 when the argument is not "-r" followed by digits. Digits past
// the largest width only make the number larger, so the scan stops there.
long sized_record_option(const char* arg) {
    // The tests run left to right and stop at the first failure, so an empty argument or a lone
    // "-" is not read past its end. The cast keeps a negative char out of isdigit, which is
    // undefined for it.
    if (!arg || arg[0] != '-' || arg[1] != 'r' || !std::isdigit(static_cast<unsigned char>(arg[2])))
        return -1;
    long n = 0;
    for (const char* p = arg + 2; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        n = n * 10 + (*p - '0');
        // Leaving here bounds n at 81929 (8192, then one more digit), so a long run of digits
        // cannot overflow it.
        if (n > largest_window_width) return n;
    }
    return n;
}

}  // namespace

window_size choose_window_size(int desktop_width, int argc, const char* const* argv) {
    window_size size{640, 480};
    if (desktop_width > 1024) {
        size = {1024, 768};
    } else if (desktop_width > 800) {
        size = {800, 600};
    }
    for (int i = 1; i < argc; ++i) {
        const long n = sized_record_option(argv[i]);
        // A width out of range keeps the size chosen so far: "-r800 -r100" stays at 800 x 600.
        if (n >= 640 && n <= largest_window_width)
            size = {static_cast<int>(n), static_cast<int>(n * 3 / 4)};
    }
    return size;
}

int open_program_window(int argc, const char* const* argv) {
    const window_kind kind = window_kind_from_environment();
    int status = window_start(kind);
    if (status == 0) {
        const window_size size = choose_window_size(window_desktop_width(), argc, argv);
        status = window_open(size.width, size.height, "wmenu");
        // Only the automatic choice falls back to the headless window, at the size already chosen;
        // a kind that was asked for by name reports its failure.
        if (status != 0 && kind == WINDOW_AUTO && window_start(WINDOW_HEADLESS) == 0)
            status = window_open(size.width, size.height, "wmenu");
    }
    if (status != 0) {
        std::fprintf(stderr, "evoka: cannot open the window: %s\n", window_error());
        return 1;
    }
    const char* script = environment_value("EVOKA_HEADLESS_EVENTS");
    if (window_running_kind() == WINDOW_HEADLESS) {
        char error[80];
        // The script is read only for a headless window. A bad one closes the window that is
        // already open before the failure is returned.
        if (script && event_script_queue(script, error, sizeof error) != 0) {
            std::fprintf(stderr, "evoka: EVOKA_HEADLESS_EVENTS: %s\n", error);
            window_close();
            return 1;
        }
        headless_end_when_empty();
    }
    clear_quit();
    return 0;
}
