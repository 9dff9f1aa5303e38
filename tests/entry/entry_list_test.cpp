// The list reader on small list files: directives, data lines by list type, refusals.
#include <string>

#include "entry/entry_fixture.h"
#include "entry/stim_list.h"

namespace {

// Writes small list files into the scratch directory, runs the reader on them and compares the
// global stim_list and the recorded message boxes with what each text should give. A table drives
// the checks of single data lines, one row per run. Separate tests cover directives, refused
// values, the choice of list by settings.List and the limit on items. The fixture resets all state
// before each test and sets the rate to 32000 Hz, on which the half-rate case depends.
struct list_case {
    const char* what;
    std::string text;
    int result;  // of read_list_file
    int count;   // items read
    int list_type;
    list_item first;   // the first item (number 1) when count > 0
    const char* said;  // a text the message boxes must hold, or "" for none at all
};

// Must stay above list_cases: objects of one source file are initialised in order, and the last
// row copies this string while the table is built.
const std::string long_line(450, '7');

// The list type fixes the order of the numbers on a line. Clicks give level, duration, sweeps.
// Type 1 gives signal frequency, level, duration, then masker frequency, level, sweeps. Type 2
// adds the signal start after the duration and the masker duration before the sweeps: "4000 70 5
// 1.5 3000 50 8 500" starts at 1.5 and has an 8 ms masker. The expected items follow the member
// order of list_item instead, both frequencies first and then both levels. A file that yields no
// item returns -1.
const list_case list_cases[] = {
    {"tone list with a continuous masker",
     ";Stimulus_Type 1\n1000 60 2 1000 40 2000\n",
     1,
     1,
     1,
     {1000, 1000, 60, 40, 2, 0, 0, 2000, 1},
     ""},
    {"data before any directive are clicks",
     "60.5 0.1 2000\n\n",
     1,
     1,
     0,
     {0, 0, 60.5f, 0, 0.1f, 0, 0, 2000, 1},
     ""},
    {"short lines are ignored",
     "60 2 1\n;Stimulus_Type=1\n1000 60 2 1\n1000 60 2 1000 40 20\n",
     1,
     1,
     1,
     {1000, 1000, 60, 40, 2, 0, 0, 20, 1},
     ""},
    {"ramped masker list, all eight fields",
     ";stimulus_type: 2\n4000 70 5 1.5 3000 50 8 500\n",
     1,
     1,
     2,
     {4000, 3000, 70, 50, 5, 8, 1.5f, 500, 1},
     ""},
    {"byte-order mark, CRLF and trailing blanks",
     "\xEF\xBB\xBF;Stimulus_Type 0\r\n80 0.1 1000  \t\r\n",
     1,
     1,
     0,
     {0, 0, 80, 0, 0.1f, 0, 0, 1000, 1},
     ""},
    {"fields stop at a word that is not a number",
     "70 0.2 300 junk 9\n",
     1,
     1,
     0,
     {0, 0, 70, 0, 0.2f, 0, 0, 300, 1},
     ""},
    {"a level above 120 dB SPL is skipped",
     "121 0.1 1000\n80 0.1 1000\n",
     1,
     1,
     0,
     {0, 0, 80, 0, 0.1f, 0, 0, 1000, 1},
     "line 1:"},
    {"sweeps not supplied are 0 and skip the item",
     "80.0 0.10\n70 0.1 900\n",
     1,
     1,
     0,
     {0, 0, 70, 0, 0.1f, 0, 0, 900, 1},
     "sweeps must be 1 to 32767"},
    {"a negative duration is skipped",
     "80 -0.1 100\n80 0.1 32768\n",
     -1,
     0,
     0,
     {},
     "holds no item"},
    {"a frequency at half the rate is skipped",
     ";Stimulus_Type 1\n16000 60 2 1000 40 200\n",
     -1,
     0,
     1,
     {},
     "half the sampling rate"},
    {"a hex or infinite spelling is no number",
     ";Stimulus_Type 1\n0x400 60 2 1000 40 200\n"
     "1e999 60 2 1000 40 200\n1e39 60 2 1000 40 200\n",
     1,
     1,
     1,
     {0, 1000, 60, 40, 2, 0, 0, 200, 1},
     "too large"},
    {"lines of an unknown type are not read",
     ";Stimulus_Type 7\n1000 60 2 1000 40 200\n",
     -1,
     0,
     7,
     {},
     "holds no item"},
    {"a line longer than a line may be is ignored",
     long_line + "\n80 0.1 100\n",
     1,
     1,
     0,
     {0, 0, 80, 0, 0.1f, 0, 0, 100, 1},
     "line 1:"},
};

// Adds the table row as parameter to the fixture, so each row runs with its own reset and an empty
// box record.
class list_file : public entry_test, public ::testing::WithParamInterface<list_case> {};

TEST_P(list_file, reads_items_as_their_type_says) {
    const list_case& c = GetParam();
    scratch_dir::write("x.lst", c.text);
    EXPECT_EQ(read_list_file("x.lst"), c.result);
    ASSERT_EQ(stim_list.count, c.count);
    EXPECT_EQ(stim_list.list_items, c.count);
    EXPECT_EQ(stim_list.list_type, c.list_type);
    // Rows that expect no item leave first empty, so there is nothing to compare.
    if (c.count > 0) {
        const list_item& i = stim_list.items[0];
        const list_item& e = c.first;
        EXPECT_FLOAT_EQ(i.signal_freq, e.signal_freq);
        EXPECT_FLOAT_EQ(i.masker_freq, e.masker_freq);
        EXPECT_FLOAT_EQ(i.signal_level, e.signal_level);
        EXPECT_FLOAT_EQ(i.masker_level, e.masker_level);
        EXPECT_FLOAT_EQ(i.signal_duration, e.signal_duration);
        EXPECT_FLOAT_EQ(i.masker_duration, e.masker_duration);
        EXPECT_FLOAT_EQ(i.signal_start, e.signal_start);
        EXPECT_EQ(i.sweeps, e.sweeps);
        // Items are numbered by what is kept, not by file line: in "121 0.1 1000" followed by "80
        // 0.1 1000" the second line becomes item 1.
        EXPECT_EQ(i.number, 1);
    }
    // An empty text is a check too: the reader must then have shown no box at all.
    if (c.said[0])
        EXPECT_NE(boxes().find(c.said), std::string::npos) << boxes();
    else
        EXPECT_EQ(boxes(), "");
}

// Test names may hold only letters, digits and underscores, so the index stands in for the
// descriptive text. Inserting a row renames the ones after it.
INSTANTIATE_TEST_SUITE_P(cases, list_file, ::testing::ValuesIn(list_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST_F(entry_test, directives_set_the_run_and_items_follows_the_count_read) {
    scratch_dir::write("d.lst",
                       "; Items 10\n;REPEAT=3\n;Masker_Ramp 1.5\n;Window_Type 1\n"
                       ";Signal_Phase -90\n;Sweeps_per_Set 8\n;Size: 512\n;Unknown 4\n"
                       "80 0.1 100\n70 0.1 200\n60 0.1 300\n50 0.1 400\n40 0.1 500\n");
    ASSERT_EQ(read_list_file("d.lst"), 1);
    // The file announces 10 items but holds five data lines; the count read wins.
    EXPECT_EQ(stim_list.list_items, 5);
    EXPECT_EQ(stim_list.repeat, 3);
    EXPECT_FLOAT_EQ(stim_list.masker_ramp, 1.5f);
    EXPECT_EQ(stim_list.window, 1);
    EXPECT_FLOAT_EQ(stim_list.phase, -90);
    EXPECT_EQ(stim_list.phase_given, 1);
    EXPECT_EQ(stim_list.sweeps_per_set, 8);
    EXPECT_EQ(stim_list.size, 512);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(stim_list.items[k].number, k + 1);
        // The sweeps rise by 100 per line, so a lost or reordered line shows up here.
        EXPECT_EQ(stim_list.items[k].sweeps, 100 * (k + 1));
    }
    // Neither the unknown directive nor the wrong item count is worth a message.
    EXPECT_EQ(boxes(), "");
}

TEST_F(entry_test, directive_values_out_of_range_are_refused_by_line) {
    scratch_dir::write("d.lst",
                       ";Size 9000\n;Sweeps_per_Set 0\n;Window_Type 2\n;Masker_Ramp 1e300\n"
                       "80 0.1 100\n");
    // A refused directive costs only its own setting; the data line after it is still read.
    ASSERT_EQ(read_list_file("d.lst"), 1);
    EXPECT_EQ(stim_list.size, 0);
    EXPECT_EQ(stim_list.sweeps_per_set, 0);
    EXPECT_EQ(stim_list.window, -1);
    const std::string said = boxes();
    EXPECT_NE(said.find("line 1: | The Size"), std::string::npos) << said;
    EXPECT_NE(said.find("line 2: | The Sweeps_per_Set"), std::string::npos) << said;
    EXPECT_NE(said.find("line 3: | The Window_Type"), std::string::npos) << said;
    EXPECT_NE(said.find("line 4: | The Masker_Ramp"), std::string::npos) << said;
    EXPECT_FLOAT_EQ(stim_list.masker_ramp, 0);
}

TEST_F(entry_test, read_list_refuses_with_the_systems_messages) {
    // The three results are told apart by the sign: 0 for no list, -1 for a refused one, 1 for one
    // that was read.
    EXPECT_EQ(read_list(), 0);  // no list set: a single test
    EXPECT_EQ(boxes(), "");
    copy_text(settings.List, "missing.lst");
    EXPECT_EQ(read_list(), -1);
    EXPECT_NE(boxes().find("missing.lst | Stimlulus list file not found!"), std::string::npos);
    dialog_record::clear();
    copy_text(settings.List, "*.lst");
    EXPECT_EQ(read_list(), -1);
    EXPECT_NE(boxes().find("*.lst | A list name with * or ?"), std::string::npos);
    dialog_record::clear();
    // The name exists this time, so the refusal has to come from the kind of file and not from a
    // failed search.
    std::filesystem::create_directory("dir.lst");
    copy_text(settings.List, "dir.lst");
    EXPECT_EQ(read_list(), -1);
    EXPECT_NE(boxes().find("dir.lst | is not a regular file"), std::string::npos) << boxes();
    scratch_dir::write("ok.lst", "80 0.1 100\n");
    copy_text(settings.List, "ok.lst");
    // The probe check after the reading still plays the stimulus of the settings.
    stim_params.type[0] = STIM_CLICK;
    stim_params.type[1] = STIM_CONTINUOUS;
    EXPECT_EQ(read_list(), 1);
    EXPECT_EQ(stim_params.type[0], STIM_CLICK);
    // This is the telling check: list_start gives a click list no masker, so a masker that is
    // still continuous shows that reading alone did not apply the list's types.
    EXPECT_EQ(stim_params.type[1], STIM_CONTINUOUS);
}

TEST_F(entry_test, a_list_keeps_at_most_its_capacity) {
    std::string text;
    for (int k = 0; k < list_capacity + 3; ++k)
        text += "80 0.1 100\n";
    scratch_dir::write("big.lst", text);
    ASSERT_EQ(read_list_file("big.lst"), 1);
    EXPECT_EQ(stim_list.count, list_capacity);
    EXPECT_EQ(stim_list.items[list_capacity - 1].number, list_capacity);
    // The first line over the limit is the one named. The number is written out for a capacity of
    // 1000 and has to change with list_capacity.
    EXPECT_NE(boxes().find("line 1001:"), std::string::npos) << boxes();
}

}  // namespace
