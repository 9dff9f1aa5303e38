// The program's own file browser: fifteen names of the dialog's pattern at a time, the details
// of the selected file after a pause, and the keys and clicks that move and accept.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/text_field.h"
#include "datafiles/abr_file.h"
#include "datafiles/bin_file.h"
#include "datafiles/file_list.h"
#include "datafiles/le.h"
#include "datafiles/sweep_header.h"
#include "datafiles/token_file.h"
#include "platform/file_io.h"
#include "ui/event_codes.h"
#include "ui/events.h"
#include "ui/menus/file_menu.h"
#include "ui/screen.h"

namespace {

using info_text = char (*)[info_columns + 1];

void put_line(info_text lines, int row, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void put_line(info_text lines, int row, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::snprintf(lines[row], info_columns + 1, "%-*.*s", info_columns, info_columns, text);
}

void patient_lines(const patient_info& p, info_text lines) {
    put_line(lines, 0, "Last Name : %-14s", p.last_name);
    put_line(lines, 1, "First Name: %-14s", p.first_name);
    put_line(lines, 2, "Ear: %c, ID: %-14s", p.ear ? p.ear : ' ', p.id);
    put_line(lines, 3, "Comment: %-17s", p.comment);
}

// The first stop event a result records, as a short word: the reason its test ended.
const char* stop_word(int event_bits) {
    static const struct {
        int bit;
        const char* word;
    } stops[] = {{6, "quit"},  {1, "max"},   {0, "OK"},     {7, "VR1 A"},
                 {9, "VR2 A"}, {8, "VR1 B"}, {10, "VR2 B"}, {11, "RN"}};
    for (const auto& s : stops)
        if ((static_cast<unsigned>(event_bits) >> s.bit) & 1u) return s.word;
    return "";
}

void abr_lines(const char* name, info_text lines) {
    if (file_check(name) != file_opened) {
        put_line(lines, 0, "Can't open the file.");
        return;
    }
    token_file* f = topen(name);
    if (!f || !is_abr_token(*f)) {
        put_line(lines, 0, "Not a valid ABR file.");
        if (f) tclose(f);
        return;
    }
    patient_info p{};
    abr_decode_patient(f->index + ai_patient, p);
    patient_lines(p, lines);
    abr_header h{};
    abr_params params{};
    abr_decode_header(f->header, h, params);
    char date[abr_text_bytes + 1] = "";
    le_get_text(date, f->index + ai_test_date, abr_text_bytes);
    char stimulus[tr_name_bytes + 1] = "";
    if (token_records(*f) >= 1) {
        tread_rechdr(1, *f);
        le_get_text(stimulus, f->rechdr + ar_stimulus, tr_name_bytes);
    }
    put_line(lines, 4, "%s %ddB %s %s", date, params.level, stop_word(params.event_bits), stimulus);
    tclose(f);
}

void bin_lines(const char* name, info_text lines) {
    if (file_check(name) != file_opened) {
        put_line(lines, 0, "Can't open the file.");
        return;
    }
    if (!is_bin_file(name)) {
        put_line(lines, 0, "Not a valid BIN file.");
        return;
    }
    unsigned char image[bin_header_bytes] = {};
    if (file_read_prefix(name, image, sizeof image) < sizeof image) {
        put_line(lines, 0, "Not a valid BIN file.");
        return;
    }
    bin_header h{};
    bin_decode_header(image, h);
    patient_lines(h.patient, lines);
    // The records' levels, where the file holds them whole.
    bin_reader r{};
    int held = 0, levels = 0;
    if (bin_open_read(r, name) == BIN_OK) {
        held = r.held;
        float seen[64];
        for (int i = 0; i < held; ++i) {
            bin_record rec{};
            if (bin_read_record(r, i, rec, nullptr) != 0) break;
            const bool known = std::find(seen, seen + std::min(levels, 64), rec.signal_level) !=
                               seen + std::min(levels, 64);
            if (!known) {
                if (levels < 64) seen[levels] = rec.signal_level;
                ++levels;
            }
        }
        bin_close_read(r);
    }
    put_line(lines, 4, "Records: %d, levels: %d", held, levels);
}

void swp_lines(const char* name, info_text lines) {
    unsigned char bytes[sweep_header_max] = {};
    if (file_check(name) != file_opened) {
        put_line(lines, 0, "Can't open the file.");
        return;
    }
    const std::size_t n = file_read_prefix(name, bytes, sizeof bytes);
    const int version = n >= 4 ? sweep_version_of(bytes) : -1;
    if (version < 0) {
        put_line(lines, 0, "Not a valid SWP file.");
        return;
    }
    sweep_header h{};
    sweep_decode_header(bytes, n, h);
    put_line(lines, 0, "SW%d record file.", version);
    put_line(lines, 1, "Level: %.1f dB", static_cast<double>(h.level));
    if (version >= 2) put_line(lines, 2, "SP at %d", h.single_stored);
    if (version >= 3) {
        put_line(lines, 3, "Len: %d, Swp/set: %d", h.size, h.sweeps);
        put_line(lines, 4, "Rate: %d Hz", h.rate);
    }
}

// [SECTION] The browser

struct browser {
    screen_box list, info;
    int count;
    int first, selected;  // entry indices
    int visible;
    char* slots;  // browser_rows slots of browser_slot + 1 bytes
};

int visible_of(const browser& b) {
    return std::max(1, std::min(browser_rows, b.count - b.first));
}

void fetch(browser& b) {
    b.first = std::clamp(b.first, 0, std::max(0, b.count - 1));
    b.visible = visible_of(b);
    b.selected = std::clamp(b.selected, b.first, b.first + b.visible - 1);
    std::memset(b.slots, ' ', static_cast<std::size_t>(browser_rows) * (browser_slot + 1));
    for (int i = 0; i < browser_rows; ++i)
        b.slots[i * (browser_slot + 1) + browser_slot] = 0;
    list_files(files.file_name, b.first, b.first + b.visible, b.slots, browser_slot);
}

const char* slot(const browser& b, int entry) {
    return b.slots + (entry - b.first) * (browser_slot + 1);
}

void draw_names(const browser& b) {
    const panel_scope scope;
    text_columns = 25;
    const int x = b.list.left + 4 + char_width;
    for (int i = 0; i < browser_rows; ++i) {
        const int entry = b.first + i;
        if (entry == b.selected)
            set_text_colours(appearance.normal_fg, appearance.normal_bg);
        else
            set_text_colours(appearance.selected_fg, appearance.selected_bg);
        const char* name = i < b.visible ? slot(b, entry) : "";
        text_printf(x, b.list.top + (i + 1) * line_height, "%-25.25s", name);
    }
}

void draw_info(const browser& b) {
    char lines[info_lines][info_columns + 1];
    std::string name(files.browse_dir);
    std::string entry(slot(b, b.selected));
    entry.erase(entry.find_last_not_of(' ') + 1);
    name += entry;
    file_info_lines(files.type.index, name.c_str(), lines);
    const panel_scope scope(appearance.normal_fg, appearance.normal_bg, info_columns + 1);
    for (int i = 0; i < info_lines; ++i)
        text_printf(b.info.left + 4, b.info.top + (i + 1) * line_height, "%s", lines[i]);
}

// Moves the selection to entry, scrolling the visible range by as little as needed.
void select_entry(browser& b, int entry) {
    entry = std::clamp(entry, 0, b.count - 1);
    if (entry < b.first)
        b.first = entry;
    else if (entry >= b.first + browser_rows)
        b.first = entry - browser_rows + 1;
    b.selected = entry;
}

void accept(const browser& b) {
    std::string entry(slot(b, b.selected));
    entry.erase(entry.find_last_not_of(' ') + 1);
    std::string name(files.browse_dir);
    name += entry;
    copy_text(files.file_name, name);
    file_menu_defer_open();
}

// What one event does; -1 to go on, else the browser's result.
int handle(browser& b, int event) {
    const int last_visible = b.first + b.visible - 1;
    switch (event) {
        case EV_QUIT: return 0;
        case 9: return 'N';
        case KEY_ESC: return 0;
        case 13: accept(b); return KEY_ESC;
        case KEY_HOME: b.selected = b.first; return -1;
        case KEY_END: b.selected = last_visible; return -1;
        case KEY_UP: select_entry(b, b.selected - 1); return -1;
        case KEY_DOWN: select_entry(b, b.selected + 1); return -1;
        case KEY_PGUP:
            if (b.selected != b.first) {
                b.selected = b.first;
            } else {
                b.first = std::max(0, b.first - browser_rows);
                b.selected = b.first;
            }
            return -1;
        case KEY_PGDN:
            if (b.selected != last_visible) {
                b.selected = last_visible;
            } else {
                b.first =
                    std::clamp(b.first + browser_rows, 0, std::max(0, b.count - browser_rows));
                b.selected = b.first + visible_of(b) - 1;
            }
            return -1;
        case KEY_CTRL_HOME:
            b.first = 0;
            b.selected = 0;
            return -1;
        case KEY_CTRL_END:
            b.first = std::max(0, b.count - browser_rows);
            b.selected = b.count - 1;
            return -1;
        case EV_CLICK: {
            const mouse_point m = mouse_position();
            const screen_box& l = b.list;
            if (m.x < l.left || m.x > l.right || m.y < l.top || m.y > l.bottom) return 0;
            // Name i occupies the line whose text baseline is top + (i + 1) line_height.
            const int i = (m.y - l.top + font_ascent + 3) / line_height - 1;
            if (i < 0 || i >= b.visible) return -1;
            if (b.first + i == b.selected) {
                accept(b);
                return KEY_ESC;
            }
            b.selected = b.first + i;
            return -1;
        }
        default: return -1;
    }
}

}  // namespace

void file_info_lines(int kind, const char* name, char (*lines)[info_columns + 1]) {
    for (int i = 0; i < info_lines; ++i)
        std::snprintf(lines[i], info_columns + 1, "%-*s", info_columns, "");
    switch (kind) {
        case FILE_ABR:
        case FILE_CAL: abr_lines(name, lines); break;
        case FILE_BIN: bin_lines(name, lines); break;
        case FILE_SWP: swp_lines(name, lines); break;
        default: break;
    }
}

int file_browser() {
    auto& f = files;
    browser b{};
    b.count = count_files(f.file_name);
    if (b.count <= 0) {
        press_any_key({"Warning, File not found!"});
        return 'N';
    }
    if (std::strcmp(f.file_name, f.previous_pattern) != 0) {
        f.first_visible = f.selected = 0;
        copy_text(f.previous_pattern, f.file_name);
    }
    b.first = f.first_visible;
    b.selected = f.selected;
    std::unique_ptr<char[]> slots(
        new (std::nothrow) char[static_cast<std::size_t>(browser_rows) * (browser_slot + 1)]);
    if (!slots) {
        press_any_key({"Error allocating space for filename holder"});
        return 0;
    }
    b.slots = slots.get();

    const int left = bar_cell_x(2);
    b.list = {left,
              6 * row_height,
              left + char_width * 27,
              6 * row_height + browser_rows * line_height,
              appearance.selected_fg,
              appearance.selected_bg};
    b.info = {b.list.right + 20,
              b.list.top,
              b.list.right + 20 + char_width * 28,
              b.list.top + info_lines * line_height,
              appearance.normal_fg,
              appearance.normal_bg};
    const int list_saved = save_under(b.list.left, b.list.top, b.list.right, b.list.bottom);
    {
        const panel_scope scope;
        box_draw(b.list);
    }
    const int info_saved = save_under(b.info.left, b.info.top, b.info.right, b.info.bottom);
    {
        const panel_scope scope;
        box_draw(b.info);
    }

    int result = -1;
    int fetched_first = -1;
    while (result < 0) {
        if (b.first != fetched_first) {
            fetch(b);
            fetched_first = b.first;
        }
        b.visible = visible_of(b);
        draw_names(b);
        int event = event_wait_for(browser_idle_ms);
        if (event == 0) {
            draw_info(b);
            event = event_wait();
        }
        result = handle(b, event);
    }
    f.first_visible = b.first;
    f.selected = b.selected;
    if (!quit_requested()) {
        if (info_saved) restore_under();
        if (list_saved) restore_under();
    }
    return result;
}
