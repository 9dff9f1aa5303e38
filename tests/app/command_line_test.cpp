// Command-line parsing: the option table, the end of the scan, the argument-list file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "base/settings.h"
#include "scratch_dir.h"
#include "stimulus/stimulus.h"

namespace {

// Checks how parse_command_line turns an argument vector into a result code and into values in the
// global records settings and run. A table of cases drives one parameterized test for the option
// letters; separate tests cover plain arguments, sweep lists, over-long names and whole runs
// through evoka_main. The records are globals, so an expected default such as record.swp or 20
// sweeps holds only from their start state, and files named without a folder land in the scratch
// directory.
struct command_case {
    const char* name;
    std::vector<const char*> args;  // after the program name
    command_line_result result;
    // 0 without a mode option, 1 after -R or -r1024, 2 after -P.
    int run_mode;
    // Stays record.swp unless a name follows -P or -R; a bare -P changes the mode alone.
    const char* record_file;
    const char* batch_list;
    // Holds the name given to -i even when that file is missing and the call is refused, as
    // nosuch.ini shows.
    const char* ini_file;
    // 1 as soon as -c has been scanned, even if a later option turns the result into usage, as
    // with -c -q.
    int calibration;
    int by_data_name;
};

// A trailing -c probes whether the scan is still running: after -f list.txt it is reached and
// calibration becomes 1, after -R x.swp it is not and calibration stays 0.
const command_case command_cases[] = {
    {"no_arguments", {}, command_line_result::run, 0, "record.swp", "", "evoka.ini", 0, 0},
    {"f_last_is_ignored", {"-f"}, command_line_result::run, 0, "record.swp", "", "evoka.ini", 0, 0},
    {"f_takes_a_list",
     {"-f", "list.txt", "-c"},
     command_line_result::run,
     0,
     "record.swp",
     "list.txt",
     "evoka.ini",
     1,
     0},
    {"P_last_sets_playback",
     {"-P"},
     command_line_result::run,
     2,
     "record.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"P_takes_the_file",
     {"-P", "old.swp"},
     command_line_result::run,
     2,
     "old.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"R_ends_the_scan",
     {"-R", "x.swp", "-c"},
     command_line_result::run,
     1,
     "x.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"R_ends_the_scan_before_bad_options",
     {"-R", "x.swp", "-x"},
     command_line_result::run,
     1,
     "x.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"r_with_digits_is_record_mode",
     {"-r1024"},
     command_line_result::run,
     1,
     "record.swp",
     "",
     "evoka.ini",
     0,
     1},
    {"i_names_the_ini_file",
     {"-i", "other.ini", "-b"},
     command_line_result::run,
     0,
     "record.swp",
     "",
     "other.ini",
     0,
     0},
    {"i_refuses_a_missing_file",
     {"-i", "nosuch.ini", "-c"},
     command_line_result::refused,
     0,
     "record.swp",
     "",
     "nosuch.ini",
     0,
     0},
    {"x_prints_usage",
     {"-x", "F"},
     command_line_result::usage,
     0,
     "record.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"unknown_letter_prints_usage",
     {"-c", "-q"},
     command_line_result::usage,
     0,
     "record.swp",
     "",
     "evoka.ini",
     1,
     0},
    {"lone_dash_prints_usage",
     {"-"},
     command_line_result::usage,
     0,
     "record.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"v_prints_version",
     {"-v"},
     command_line_result::version,
     0,
     "record.swp",
     "",
     "evoka.ini",
     0,
     0},
    {"further_letters_ignored",
     {"-cxyz", "-mono"},
     command_line_result::run,
     0,
     "record.swp",
     "",
     "evoka.ini",
     1,
     0},
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const command_case& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface brings only the parameter; the test base class has to come from app_test.
class command_line : public app_test, public ::testing::WithParamInterface<command_case> {};

TEST_P(command_line, follows_the_option_table) {
    const command_case& c = GetParam();
    std::vector<const char*> argv{"wevoka"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Written for each case, because -i refuses a file that does not exist and would stop the scan
    // before -b.
    scratch_dir::write("other.ini", "");  // the settings file -i names
    EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data()), c.result);
    // Removed before the checks, so that the empty-directory test at the end sees only what the
    // parser itself left behind.
    std::filesystem::remove("other.ini");
    EXPECT_EQ(settings.Run_mode, c.run_mode);
    EXPECT_STREQ(settings.Record_File, c.record_file);
    EXPECT_STREQ(run.batch_list_file, c.batch_list);
    EXPECT_STREQ(settings.ini_file, c.ini_file);
    EXPECT_EQ(run.calibration_mode, c.calibration);
    EXPECT_EQ(run.record_by_data_name, c.by_data_name);
    // No row has a plain file name that reaches the list, so neither a list name nor a list file
    // may appear.
    EXPECT_STREQ(run.arg_list_file, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, command_line, ::testing::ValuesIn(command_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(app_test, flags_b_m_p) {
    // Lower-case -p is a plain flag for printing; it takes no name, unlike the playback option -P.
    const char* argv[] = {"wevoka", "-b", "-m", "-p"};
    parse_command_line(4, argv);
    EXPECT_EQ(run.batch_latency, 1);
    EXPECT_EQ(run.monochrome, 1);
    EXPECT_EQ(run.batch_print, 1);
}

TEST_F(app_test, plain_arguments_go_to_the_list_file_without_patterns) {
    // Names with * or ? are dropped, the others are written one to a line in their order, and the
    // option between them does not end the scan.
    const char* argv[] = {"/opt/evoka/bin/wevoka", "a.abr", "*.abr", "-c", "b.abr", "c?.abr"};
    ASSERT_EQ(parse_command_line(6, argv), command_line_result::run);
    EXPECT_STREQ(run.arg_list_file, "26I22B00.TMP");
    EXPECT_EQ(scratch_dir::read(run.arg_list_file), "a.abr\nb.abr\n");
    EXPECT_EQ(run.calibration_mode, 1);
    // The directory is argv[0] up to and including its last slash.
    EXPECT_STREQ(run.program_dir, "/opt/evoka/bin/");

    // Shutting down deletes the list file, so its contents have to be read before this call.
    shutdown_program();
    EXPECT_FALSE(std::filesystem::exists("26I22B00.TMP"));
}

TEST_F(app_test, list_file_takes_the_next_free_name) {
    // Occupies the first name, which pushes the parser on from 00 to 01; the file already there
    // must be neither overwritten nor extended.
    scratch_dir::write("26I22B00.TMP", "someone else's\n");
    const char* argv[] = {"wevoka", "a.abr"};
    parse_command_line(2, argv);
    EXPECT_STREQ(run.arg_list_file, "26I22B01.TMP");
    EXPECT_EQ(scratch_dir::read("26I22B00.TMP"), "someone else's\n");
}

TEST_F(app_test, usage_after_plain_arguments_leaves_no_list_file) {
    // The plain argument comes before the bad option, so whatever was collected for it has to be
    // gone again once usage is returned.
    const char* argv[] = {"wevoka", "a.abr", "-x"};
    EXPECT_EQ(parse_command_line(3, argv), command_line_result::usage);
    EXPECT_STREQ(run.arg_list_file, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(app_test, sweep_list_sets_playback_and_ends_the_scan) {
    // The empty line and the line that starts with blanks are passed over, and the name ends at
    // the first blank, which leaves first.swp.
    scratch_dir::write("swps.lst", "\n  skipped.swp\nfirst.swp trailing\nsecond.swp\n");
    const char* argv[] = {"wevoka", "-l", "swps.lst", "-c"};
    parse_command_line(4, argv);
    EXPECT_EQ(settings.Run_mode, 2);
    EXPECT_STREQ(settings.Record_File, "first.swp");
    EXPECT_EQ(run.swp_list_open, 1);
    // The scan ended at the list, so the -c behind it was not seen.
    EXPECT_EQ(run.calibration_mode, 0);
    shutdown_program();
}

TEST_F(app_test, missing_sweep_list_leaves_run_mode) {
    ASSERT_EQ(mkfifo("pipe.lst", 0600), 0);
    // Missing, a FIFO (which would wait for a writer for ever), a directory, a device.
    for (const char* name : {"absent.lst", "pipe.lst", ".", "/dev/zero"}) {
        const char* argv[] = {"wevoka", "-l", name};
        parse_command_line(3, argv);
        // The records are not reset between names, so one name that switched the mode would fail
        // the later ones too; the first name reported is the one to look at.
        EXPECT_EQ(settings.Run_mode, 0) << name;
        EXPECT_EQ(run.swp_list_open, 0) << name;
    }
}

TEST_F(app_test, a_file_name_longer_than_its_field_is_refused_not_cut) {
    const std::string fits(127, 'n');
    // Cut to 127 characters this would be exactly the name in fits, a file that exists and sets 50
    // sweeps, so a silent cut would show up as 50 instead of the default 20.
    const std::string over = fits + ".ini";
    scratch_dir::write(fits, "[ABR]\nsweeps 50\n");
    struct case_t {
        const char* option;
        std::string name;
        command_line_result result;
    };
    // The rows mark the limits: -i takes 127 characters and -P refuses 128, while -f takes 39 and
    // refuses 40, each one short of a round field size to leave room for the terminating zero.
    const case_t cases[] = {
        {"-i", fits, command_line_result::run},
        {"-i", over, command_line_result::refused},
        {"-R", over, command_line_result::refused},
        {"-P", fits + "x", command_line_result::refused},
        {"-f", std::string(39, 'f'), command_line_result::run},
        {"-f", std::string(40, 'f'), command_line_result::refused},
    };
    for (const case_t& c : cases) {
        // Without the resets the name accepted in the first row would still be in ini_file when
        // the second row expects evoka.ini.
        settings_reset();
        run_state_reset();
        const char* argv[] = {"wevoka", c.option, c.name.c_str()};
        EXPECT_EQ(parse_command_line(3, argv), c.result) << c.option << " " << c.name.size();
        if (c.result == command_line_result::refused) {
            // An over-long name leaves the field alone, whereas a name that fits but has no file
            // is stored before it is refused.
            EXPECT_STREQ(settings.ini_file, "evoka.ini");
            EXPECT_STREQ(settings.Record_File, "record.swp");
            EXPECT_STREQ(run.batch_list_file, "");
        }
    }
    // The program ends with status 1 before reading any settings.
    const char* argv[] = {"wevoka", "-i", over.c_str()};
    EXPECT_EQ(evoka_main(3, argv), 1);
    EXPECT_EQ(settings.sweeps, 20);
}

// A settings file named with -i that is not there ends the program with status 1 and its name,
// before any settings are read.
TEST_F(app_test, a_missing_settings_file_named_with_i_ends_the_program) {
    const char* argv[] = {"wevoka", "-i", "nosuch.ini"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(evoka_main(3, argv), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The settings file nosuch.ini was not found.\n");
}

TEST_F(app_test, a_sweep_list_name_too_long_is_skipped) {
    // 130 characters do not fit, and here the entry is passed over in favour of the next one; the
    // same length given to -R would refuse the command line.
    scratch_dir::write("long.lst", std::string(130, 'a') + "\nnext.swp\n");
    const char* argv[] = {"wevoka", "-l", "long.lst"};
    parse_command_line(3, argv);
    EXPECT_STREQ(settings.Record_File, "next.swp");
    shutdown_program();
}

TEST_F(app_test, sweep_list_skips_a_byte_order_mark) {
    // The literal is split because the f of first.swp is a hexadecimal digit and would otherwise
    // be read as part of the last escape.
    scratch_dir::write("marked.lst",
                       "\xEF\xBB\xBF"
                       "first.swp\nsecond.swp\n");
    const char* argv[] = {"wevoka", "-l", "marked.lst"};
    parse_command_line(3, argv);
    EXPECT_STREQ(settings.Record_File, "first.swp");
    shutdown_program();
}

TEST_F(app_test, ini_file_overrides_the_command_line) {
    // The settings file is read after the command line, so its mode 0 and ini.swp replace the mode
    // 1 and cmd.swp that -R has set.
    scratch_dir::write("evoka.ini", "[ABR]\nRun_mode 0\nRecord_File ini.swp\n");
    const char* argv[] = {"wevoka", "-R", "cmd.swp"};
    EXPECT_EQ(evoka_main(3, argv), 0);
    EXPECT_EQ(settings.Run_mode, 0);
    EXPECT_STREQ(settings.Record_File, "ini.swp");
}

// Start-up begins from every module's start state, whatever an earlier run left: above all the
// stimulus starts attenuated, never at full scale.
TEST_F(app_test, start_up_puts_every_record_in_its_start_state) {
    // These values differ from the start values on purpose; if they matched, the test would pass
    // without any reset.
    out_atten[0] = out_atten[1] = 0.0f;
    settings.sweeps = 7;
    const char* argv[] = {"wevoka"};
    EXPECT_EQ(evoka_main(1, argv), 0);
    EXPECT_EQ(out_atten[0], 80.0f);
    EXPECT_EQ(out_atten[1], 80.0f);
    EXPECT_EQ(settings.sweeps, 20);
}

TEST_F(app_test, usage_text_is_exact) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_usage(out);
    // The stream has to be closed first: only then are text and size sure to describe the whole
    // output.
    std::fclose(out);
    EXPECT_EQ(std::string(text, size),
              "usage:  evoka [-options] [filename ...]\n"
              "options:\n"
              "    -c      run calibration mode\n"
              "    -f F    process multiple ABR files from file F\n"
              "    -i F    use file F to initialize defaults\n"
              "    -l F    process multiple SWP files from file F\n"
              "    -m      monochrome graphics mode\n"
              "    -p      print files in batch mode\n"
              "    -P F    playback sweep file F\n"
              "    -r      record sweep using data file name\n"
              "    -R F    record sweep file F\n"
              "    -v      version\n"
              "    -x F    use file F for control mode\n"
              "If filenames are specified program begins in batch mode.\n");
    // open_memstream allocates the buffer with malloc and leaves it to the caller to free.
    std::free(text);
}

}  // namespace
