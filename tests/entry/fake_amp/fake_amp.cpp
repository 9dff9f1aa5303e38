// A stand-in for the amplifier's control program, for the exchange tests: it watches the
// desktop's clipboard, writes every command text it sees to the file FAKE_AMP_LOG (one a line)
// and answers the channel commands as FAKE_AMP_MODE says:
//   ok (or unset)  "OK-" and the command
//   wrong-gain     the gain command answered with the next gain number
//   blank          "OK-" and the command and a blank
//   case           "ok-" and the command
//   silent-hp      no answer from the high-pass command on
// It ends after "OPTIAMP-CLOSE", or after 20 s.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string answer(const std::string& mode, const std::string& command) {
    if (mode == "silent-hp" && command.rfind("OPTIAMP-CH1-GAIN=", 0) != 0) return "";
    if (mode == "blank") return "OK-" + command + " ";
    if (mode == "case") return "ok-" + command;
    if (mode == "wrong-gain" && command.rfind("OPTIAMP-CH1-GAIN=", 0) == 0) {
        const int n = std::atoi(command.c_str() + std::strlen("OPTIAMP-CH1-GAIN="));
        return "OK-OPTIAMP-CH1-GAIN=" + std::to_string(n + 1);
    }
    return "OK-" + command;
}

}  // namespace

int main() {
    const char* log_name = std::getenv("FAKE_AMP_LOG");
    const char* mode_text = std::getenv("FAKE_AMP_MODE");
    const std::string mode = mode_text ? mode_text : "ok";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
    std::string last;
    int code = 1;
    for (const Uint64 end = SDL_GetTicks64() + 20000; SDL_GetTicks64() < end;) {
        SDL_PumpEvents();
        char* text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
        const std::string now = text ? text : "";
        SDL_free(text);
        if (now != last && now.rfind("OPTIAMP-", 0) == 0) {
            if (std::FILE* log = log_name ? std::fopen(log_name, "a") : nullptr) {
                std::fprintf(log, "%s\n", now.c_str());
                std::fclose(log);
            }
            last = now;
            if (now == "OPTIAMP-CLOSE") {
                code = 0;
                break;
            }
            if (now.rfind("OPTIAMP-CH1-", 0) == 0) {
                const std::string reply = answer(mode, now);
                if (!reply.empty()) {
                    SDL_SetClipboardText(reply.c_str());
                    last = reply;
                }
            }
        }
        SDL_Delay(10);
    }
    SDL_Quit();
    return code;
}
