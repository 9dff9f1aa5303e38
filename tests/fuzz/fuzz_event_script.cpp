// Feeds any text to the headless event-script reader, then plays what it queued.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/window_headless.h"
#include "ui/event_script.h"
#include "ui/events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    headless_reset();
    events_reset();
    char error[80];
    std::memset(error, 'x', sizeof error);
    const int status = event_script_queue(script.c_str(), error, sizeof error);
    if (status != 0 && (headless_queued() != 0 || std::memchr(error, 0, sizeof error) == nullptr))
        __builtin_trap();  // a refused script queues nothing and says why
    // Every queued message must give a code in the mailbox's range. A scripted Ctrl-C sets the
    // quit flag, which would end every later wait at once.
    while (headless_queued() > 0) {
        clear_quit();
        const int code = event_wait();
        if (code < 1 || code > 0xFFF) __builtin_trap();
    }
    return 0;
}
