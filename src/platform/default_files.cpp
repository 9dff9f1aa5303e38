// The folders of the shipped files.
#include "platform/default_files.h"

#include <utility>

#include "base/text_field.h"
#include "platform/path.h"

std::vector<std::string> default_file_folders() {
    std::vector<std::string> folders;
    if (const char* config = environment_value("XDG_CONFIG_HOME"); config && config[0])
        folders.push_back(std::string(config) + "/evoka/");
    else if (const char* home = environment_value("HOME"); home && home[0])
        folders.push_back(std::string(home) + "/.config/evoka/");
    folders.push_back("/etc/evoka/");
    folders.push_back("/usr/share/evoka/");
    return folders;
}

int find_default_file(char* name, std::size_t capacity) {
    if (!name || !name[0]) return 0;
    if (path_exists(name)) return 1;
    if (path_has_directory(name)) return 0;
    for (const std::string& folder : default_file_folders()) {
        const std::string candidate = folder + name;
        if (candidate.size() >= capacity || !path_exists(candidate.c_str())) continue;
        copy_text(name, capacity, candidate);
        return 1;
    }
    return 0;
}

int find_data_file(char* name, std::size_t capacity, const char* settings_file) {
    if (!name || !name[0]) return 0;
    if (name[0] == path_separator) return path_exists(name) ? 1 : 0;
    std::vector<std::string> folders;
    if (settings_file && path_has_directory(settings_file))
        folders.emplace_back(path_directory(settings_file));
    folders.emplace_back();  // the current directory
    for (std::string& folder : default_file_folders())
        folders.push_back(std::move(folder));
    for (const std::string& folder : folders) {
        const std::string candidate = folder + name;
        if (candidate.size() >= capacity || !path_exists(candidate.c_str())) continue;
        copy_text(name, capacity, candidate);
        return 1;
    }
    return 0;
}
