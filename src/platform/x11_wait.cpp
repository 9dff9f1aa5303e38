// Waiting on the X connection under an SDL window.
#include "platform/x11_wait.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>

void* x11_display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

int x11_wait_input(void* display, int timeout_ms) {
    auto* x = static_cast<Display*>(display);
    // Flushes our requests and reads what the server has sent; events already read would not
    // wake the poll below.
    if (XPending(x) > 0) return 1;
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready > 0 || (ready < 0 && errno == EINTR)) return 1;
    return ready == 0 ? 0 : -1;
}
