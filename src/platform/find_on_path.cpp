// File search through the program's directory and PATH.
#include "platform/find_on_path.h"

#include <string>
#include <string_view>

#include "base/run_state.h"
#include "base/text_field.h"
#include "platform/path.h"

namespace {

// Tries directory + name; on success stores the candidate in name.
bool try_candidate(std::string_view directory, char* name, std::size_t capacity) {
    std::string candidate(directory);
    if (!candidate.empty() && candidate.back() != path_separator) candidate += path_separator;
    candidate += name;
    if (candidate.size() > path_candidate_max || candidate.size() >= capacity) return false;
    if (!path_exists(candidate.c_str())) return false;
    copy_text(name, capacity, candidate);
    return true;
}

}  // namespace

int find_on_path(char* name, std::size_t capacity) {
    if (!name || !name[0]) return 0;
    if (path_exists(name)) return 1;
    if (path_has_directory(name)) return 0;
    if (run.program_dir[0] && try_candidate(run.program_dir, name, capacity)) return 1;
    const char* path = environment_value("PATH");
    if (!path) return 0;
    std::string_view rest(path);
    while (true) {
        std::size_t end = rest.find(path_list_separator);
        std::string_view entry = rest.substr(0, end);
        if (!entry.empty() && try_candidate(entry, name, capacity)) return 1;
        if (end == std::string_view::npos) return 0;
        rest.remove_prefix(end + 1);
    }
}
