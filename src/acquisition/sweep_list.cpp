// The list of sweep files for playback.
#include "acquisition/sweep_list.h"

#include <cstdio>

#include <string_view>

#include "base/ini_tokenizer.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/file_io.h"

namespace {

std::FILE* sweep_list = nullptr;

constexpr int entry_max = 127;

}  // namespace

int open_sweep_list(const char* name) {
    close_sweep_list();
    if (!name) return 0;
    file_refusal refusal;
    sweep_list = text_open_regular(name, text_file_max_bytes, refusal);
    if (!sweep_list) {
        if (refusal != file_cannot_open)
            std::fprintf(stderr, "The list of sweep files %s %s.\n", name,
                         file_refusal_text(refusal));
        return 0;
    }
    skip_byte_order_mark(sweep_list);
    return 1;
}

void close_sweep_list() {
    if (sweep_list) std::fclose(sweep_list);
    sweep_list = nullptr;
}

int next_list_entry() {
    if (!sweep_list) return 0;
    char entry[entry_max + 1];
    int c;
    while (true) {
        int n = 0;
        bool at_start = true;
        bool too_long = false;
        while ((c = std::fgetc(sweep_list)) != EOF && c != '\n') {
            if (at_start && static_cast<unsigned char>(c) > ' ') {
                if (n < entry_max)
                    entry[n++] = static_cast<char>(c);
                else
                    too_long = true;
            } else {
                at_start = false;
            }
        }
        // Cut to its first characters, the name could open another file: it is skipped.
        if (too_long) {
            std::fprintf(stderr,
                         "A name in the list of sweep files is longer than %d characters: "
                         "%.*s...; skipped\n",
                         entry_max, n, entry);
            n = 0;
        }
        if (n > 0) {
            copy_text(settings.Record_File, std::string_view(entry, n));
            return 1;
        }
        if (c == EOF) break;
    }
    close_sweep_list();
    return 0;
}
