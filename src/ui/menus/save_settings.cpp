// "Save settings as...": the settings of the run written to an INI file of the operator's
// choice. The file the program was started with is never written.
#include <cstdio>
#include <string>

#include "base/settings.h"
#include "base/settings_ini.h"
#include "base/text_field.h"
#include "platform/file_io.h"
#include "platform/find_on_path.h"
#include "platform/path.h"
#include "ui/menus/options_menu.h"

namespace {

int refuse(const std::string& line) {
    option_message(line.c_str());
    return 1;
}

// The start-up file by its name and by the file read_settings found for it.
bool is_start_up_file(const char* name) {
    if (same_text_nocase(name, settings.ini_file)) return true;
    char found[sizeof settings.ini_file];
    copy_text(found, settings.ini_file);
    return find_on_path(found, sizeof found) && path_same_file(name, found);
}

}  // namespace

int save_settings_as(const char* name) {
    const std::string file = name ? name : "";
    if (file.empty()) return refuse("Settings not saved: no file name given.");
    if (is_start_up_file(file.c_str()))
        return refuse("Settings not saved: " + file +
                      " is the file the program started with, which is never written.");
    std::string text, why;
    if (!settings_ini_text(text, why))
        return refuse("Settings not saved: " + why + ", which the INI reader cannot read back.");
    if (path_exists(file.c_str()) &&
        decide(1, 2, (file + " exists.").c_str(), "Replace it with the settings?") != 1)
        return refuse("Settings not saved: " + file + " kept as it was.");
    const std::string work = file + ".tmp";
    if (file_replace(file.c_str(), work.c_str(), text.data(), text.size()) != 0)
        return refuse("Settings not saved: " + file + ": " + file_error_text());
    option_message(("Settings saved in " + file + ".").c_str());
    return 0;
}
