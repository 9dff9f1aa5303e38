// The process clock, the manual test clock and the local date.
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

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

local_date clock_local_date() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void clock_local_stamp(char (&out)[25]) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s %2d %02d:%02d:%02d %04d", days[t.tm_wday % 7],
                  months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900);
    std::snprintf(out, sizeof out, "%.24s", text);
}
