// The process clock and the manual test clock.
#include "platform/clock.h"

#include <chrono>

namespace {

struct clock_state {
    int manual;        // the manual clock is in use
    long long now_ms;  // its time
};
clock_state clk;  // UI thread only

}  // namespace

long long clock_ms() {
    if (clk.manual) return clk.now_ms;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void clock_use_manual() {
    clk.manual = 1;
    clk.now_ms = 0;
}

void clock_advance(long long milliseconds) {
    if (clk.manual && milliseconds > 0) clk.now_ms += milliseconds;
}

void clock_use_process() {
    clk.manual = 0;
}
