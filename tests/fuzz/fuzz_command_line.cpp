// Feeds any argument lists to the command-line parser: the input's lines are the arguments
// after the program name. It runs in a scratch folder of its own, since plain arguments make an
// argument-list file and "-l" opens a list.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/sweep_list.h"
#include "app/command_line.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "platform/path.h"

namespace {

bool in_scratch_folder() {
    static const bool ready = [] {
        char pattern[] = "/tmp/evoka-fuzz-cmd-XXXXXX";
        return mkdtemp(pattern) && chdir(pattern) == 0;
    }();
    return ready;
}

bool terminated(const char* field, std::size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!in_scratch_folder() || size > 4096) return 0;
    std::vector<std::string> words{"wevoka"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else if (data[i] != 0) {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());

    settings_reset();
    run_state_reset();
    parse_command_line(static_cast<int>(argv.size()), argv.data());
    if (!terminated(settings.ini_file, sizeof settings.ini_file) ||
        !terminated(settings.Record_File, sizeof settings.Record_File) ||
        !terminated(run.batch_list_file, sizeof run.batch_list_file) ||
        !terminated(run.arg_list_file, sizeof run.arg_list_file) ||
        !terminated(run.program_dir, sizeof run.program_dir))
        __builtin_trap();
    if (run.arg_list_file[0]) path_remove(run.arg_list_file);
    close_sweep_list();
    return 0;
}
