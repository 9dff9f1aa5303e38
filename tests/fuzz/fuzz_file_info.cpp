// Feeds any bytes to the browser's info box as each of the four file types, and to the patient
// update of "&Save File": every info line keeps its width, and a file the update refuses is
// never given a name.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "datafiles/abr_file.h"
#include "datafiles/work_file.h"
#include "fuzz_input_file.h"
#include "platform/path.h"
#include "ui/menus/file_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = fuzz_input_file("file-info", data, size);
    if (name.empty()) return 0;
    char lines[info_lines][info_columns + 1];
    for (int kind = 0; kind < file_kind_count; ++kind) {
        file_info_lines(kind, name.c_str(), lines);
        for (const auto& line : lines)
            if (std::strlen(line) != info_columns) __builtin_trap();
    }
    static const std::string saved = "/tmp/evoka-fuzz-file-info-saved-" + std::to_string(getpid());
    path_remove(saved.c_str());
    patient_info patient{};
    abr_header header{};
    abr_params params{};
    const abr_patient_update update{&patient, &header, &params};
    const int result = save_abr_patient(name.c_str(), saved.c_str(), update);
    if (result != 0 && path_exists(saved.c_str())) __builtin_trap();
    path_remove(saved.c_str());
    return 0;
}
