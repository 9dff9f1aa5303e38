// Routes the messages of the file reader and the filter gate into message boxes.
#include "app/message_routes.h"

#include <algorithm>
#include <cstdio>

#include "app/ini_reader.h"

#include "datafiles/abr_file.h"
#include "numeric/zero_phase_filter.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace {

void file_message_box(const char* const* lines, int count) {
    decide_lines(0, count, lines);
}

void filter_message_box(const char* line1, const char* line2) {
    decide(0, 2, line1, line2);
}

}  // namespace

void route_messages_to_boxes() {
    abr_set_reporter(file_message_box);
    set_filter_notice(filter_message_box);
}

void route_messages_to_console() {
    abr_set_reporter(nullptr);
    set_filter_notice(nullptr);
}

std::vector<std::string> settings_notice_box() {
    const std::vector<std::string>& all = settings_notices();
    if (all.empty()) return {};
    std::vector<std::string> lines{"Settings ignored:"};
    const std::size_t shown = std::min(all.size(), std::size_t{notice_box_limit});
    lines.insert(lines.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown));
    if (all.size() > shown) lines.push_back("and " + std::to_string(all.size() - shown) + " more");
    lines.push_back("Press any key or mouse to continue");
    return lines;
}

void report_settings_notices(bool operator_present) {
    for (const std::string& notice : settings_notices())
        std::fprintf(stderr, "%s\n", notice.c_str());
    if (!operator_present || !screen_is_open()) return;
    const std::vector<std::string> box = settings_notice_box();
    std::vector<const char*> lines;
    for (const std::string& line : box)
        lines.push_back(line.c_str());
    if (!lines.empty()) decide_lines(0, static_cast<int>(lines.size()), lines.data());
}
