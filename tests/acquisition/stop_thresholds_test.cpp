// The table of look-corrected thresholds in a test: used when it fits the schedule, else VR2
// stays and the note says why.
#include "acquisition/stop_thresholds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/scratch_dir.h"
#include "base/text_field.h"
#include "quality_fixture.h"

namespace {

class stop_thresholds_test : public quality_test {
  protected:
    scratch_dir dir_;
    void write(const char* name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
};

// Fsp of the first pair is 8 (quality_fixture's first_pair): looks 1 and 2 of a table.
std::string table_text(const char* measure, int min_sets, int sets, const char* first) {
    std::string s = std::string("measure ") + measure + "\nspending even\nalpha 0.01\nmin_sets " +
                    std::to_string(min_sets) + "\nsets " + std::to_string(sets) + "\n";
    for (int c = min_sets; c <= sets; ++c)
        s += "look " + std::to_string(c) + " " + (c == min_sets ? first : "9") + "\n";
    return s;
}

TEST_F(stop_thresholds_test, a_fitting_table_sets_the_threshold_of_each_look) {
    struct {
        const char* name;
        std::string text;
        int settings_sets;
        const char* note;
        bool in_force;
        bool fires;  // Fsp 8 against the look's threshold (VR2 is 3 without the table)
    } cases[] = {
        {"fits_and_holds_back", table_text("Fsp", 1, 100, "8.5"), 100, "Stop: Fsp table 1% even",
         true, false},
        {"fits_and_fires", table_text("Fsp", 1, 100, "7.5"), 100, "Stop: Fsp table 1% even", true,
         true},
        {"other_schedule", table_text("Fsp", 1, 50, "8.5"), 100, "Stop: VR2, table for Fsp 1..50",
         false, true},
        {"other_measure", table_text("Fmp", 1, 100, "8.5"), 100, "Stop: VR2, table for Fmp 1..100",
         false, true},
        {"damaged", "measure Fsp\nlook x\n", 100, "Stop: VR2, table line 2 bad", false, true},
        {"fixed_length", "measure Fsp\nspending end\nalpha 0.01\nmin_sets 1\nsets 1\nlook 1 9\n",
         100, "Stop: VR2, table fixed-length", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(QM_SNR, QM_FSP);
        settings.VR2 = 3;
        settings.work.sets = c.settings_sets;
        quality_set_thresholds();
        write("table.txt", c.text);
        copy_text(settings.Stop_Table, "table.txt");
        EXPECT_EQ(stop_thresholds_begin() != nullptr, c.in_force);
        EXPECT_STREQ(stop_thresholds_note(), c.note);
        add(first_pair());
        EXPECT_EQ(event_occurred(QE_PQM_A_SECOND), c.fires ? 1 : 0);
    }
    copy_text(settings.Stop_Table, "missing.txt");
    EXPECT_EQ(stop_thresholds_begin(), nullptr);
    EXPECT_STREQ(stop_thresholds_note(), "Stop: VR2, table not found");
    write("empty.txt", "");
    copy_text(settings.Stop_Table, "empty.txt");
    EXPECT_EQ(stop_thresholds_begin(), nullptr);
    EXPECT_STREQ(stop_thresholds_note(), "Stop: VR2, table unreadable");
    copy_text(settings.Stop_Table, "");
    EXPECT_EQ(stop_thresholds_begin(), nullptr);
    EXPECT_STREQ(stop_thresholds_note(), "Stop: VR2, no table");
}

// A relative name is looked for beside the settings file first, then in the current directory.
TEST_F(stop_thresholds_test, the_table_is_found_beside_the_settings_file) {
    std::filesystem::create_directories("conf/tables");
    std::filesystem::create_directories("tables");
    write("conf/tables/t.txt", table_text("Fsp", 1, 100, "7.5"));
    write("tables/t.txt", table_text("Fsp", 1, 50, "7.5"));
    write("tables/here.txt", table_text("Fsp", 1, 100, "8.5"));
    start(QM_SNR, QM_FSP);
    settings.work.sets = 100;
    copy_text(settings.ini_read, "conf/evoka.ini");
    copy_text(settings.Stop_Table, "tables/t.txt");
    ASSERT_NE(stop_thresholds_begin(), nullptr);  // conf/'s, not the one for 1..50 here
    EXPECT_STREQ(stop_thresholds_note(), "Stop: Fsp table 1% even");
    copy_text(settings.Stop_Table, "tables/here.txt");
    ASSERT_NE(stop_thresholds_begin(), nullptr);
    EXPECT_FLOAT_EQ(stop_table_threshold(*stop_thresholds_begin(), 1), 8.5f);
    copy_text(settings.ini_read, "");
}

}  // namespace
