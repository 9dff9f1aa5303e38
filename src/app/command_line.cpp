// Command-line parsing and the usage text.
#include "app/command_line.h"

#include <cstring>

#include "acquisition/sweep_list.h"
#include "app/ini_reader.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/record_name.h"
#include "platform/path.h"

namespace {

const char* const usage_lines[] = {
    "usage:  evoka [-options] [filename ...]",
    "options:",
    "    -c      run calibration mode",
    "    -f F    process multiple ABR files from file F",
    "    -i F    use file F to initialize defaults",
    "    -l F    process multiple SWP files from file F",
    "    -m      monochrome graphics mode",
    "    -p      print files in batch mode",
    "    -P F    playback sweep file F",
    "    -r      record sweep using data file name",
    "    -R F    record sweep file F",
    "    -v      version",
    "    -x F    use file F for control mode",
    "If filenames are specified program begins in batch mode.",
};

// Copies an option's file name into its field; a name that does not fit is refused, never cut
// to the name of another file.
template <std::size_t N>
bool take_name(char (&field)[N], const char* name, char option) {
    if (std::strlen(name) < N) {
        copy_text(field, name);
        return true;
    }
    std::fprintf(stderr, "The file name after -%c is longer than %d characters: %s\n", option,
                 static_cast<int>(N - 1), name);
    return false;
}

// A settings file named with -i must be there: running on the defaults instead would hide it.
bool named_file_found(const char* name) {
    char found[sizeof settings.ini_file];
    copy_text(found, name);
    return settings_file_found(found, sizeof found);
}

bool is_pattern(const char* name) {
    return std::strpbrk(name, "*?") != nullptr;
}

}  // namespace

void print_usage(std::FILE* out) {
    for (const char* line : usage_lines)
        std::fprintf(out, "%s\n", line);
}

command_line_result parse_command_line(int argc, const char* const* argv) {
    int serial = 0;
    make_record_name('B', "TMP", run.arg_list_file, sizeof run.arg_list_file, serial);
    if (argc > 0 && argv[0]) copy_text(run.program_dir, path_directory(argv[0]));

    std::FILE* list = nullptr;
    bool list_failed = false;
    auto result = command_line_result::run;
    for (int i = 1; i < argc && result == command_line_result::run; ++i) {
        const char* arg = argv[i];
        bool has_next = i + 1 < argc;
        if (arg[0] == '-') {
            bool scan_ends = false;
            switch (arg[1]) {
                case 'P':
                case 'R':
                    settings.Run_mode = arg[1] == 'P' ? RUN_PLAYBACK : RUN_RECORD;
                    if (has_next) {
                        if (!take_name(settings.Record_File, argv[i + 1], arg[1]))
                            result = command_line_result::refused;
                        scan_ends = true;
                    }
                    break;
                case 'r':
                    run.record_by_data_name = 1;
                    settings.Run_mode = RUN_RECORD;
                    break;
                case 'l':
                    if (has_next && open_sweep_list(argv[i + 1])) {
                        settings.Run_mode = RUN_PLAYBACK;
                        run.swp_list_open = next_list_entry();
                    }
                    scan_ends = true;
                    break;
                case 'f':
                    if (has_next && !take_name(run.batch_list_file, argv[++i], 'f'))
                        result = command_line_result::refused;
                    break;
                case 'i':
                    if (has_next && !take_name(settings.ini_file, argv[++i], 'i'))
                        result = command_line_result::refused;
                    else if (has_next && !named_file_found(settings.ini_file))
                        result = command_line_result::refused;
                    break;
                case 'c': run.calibration_mode = 1; break;
                case 'b': run.batch_latency = 1; break;
                case 'm': run.monochrome = 1; break;
                case 'p': run.batch_print = 1; break;
                case 'v': result = command_line_result::version; break;
                default: result = command_line_result::usage; break;
            }
            if (scan_ends) break;
            continue;
        }
        if (is_pattern(arg)) continue;
        if (!list && !list_failed) {
            list = std::fopen(run.arg_list_file, "w");
            if (!list) {
                list_failed = true;
                std::fprintf(stderr, "Cannot create the list of files %s; batch skipped\n",
                             run.arg_list_file);
            }
        }
        if (list) std::fprintf(list, "%s\n", arg);
    }
    if (list) std::fclose(list);
    if (list && result != command_line_result::run) path_remove(run.arg_list_file);
    if (!list || result != command_line_result::run) run.arg_list_file[0] = '\0';
    return result;
}
