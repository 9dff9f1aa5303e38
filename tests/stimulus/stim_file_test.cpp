// Stimulus files: the reader's refusals, whole blocks only, a token file read as a stimulus, and
// the loader's memo, questions, polarity and retype prompt.
#include <string>
#include <vector>

#include "datafiles/le.h"
#include "datafiles/token_file.h"
#include "synthesis_fixture.h"

namespace {

using stim_file = stimulus_test;

TEST_F(stim_file, ReaderRefusesWhatIsNotAWholeStimulusFile) {
    struct refusal_case {
        const char* what;
        int blocks, present, magic, n;
        int result;
        int samples;
    } cases[] = {
        {"three blocks for 1024", 3, 3, -32000, 1024, SFILE_OK, 768},
        {"one of three blocks for 500", 3, 3, -32000, 500, SFILE_OK, 256},
        {"only the blocks used must be there", 3, 1, -32000, 256, SFILE_OK, 256},
        {"fewer blocks than it says", 3, 2, -32000, 1024, SFILE_DAMAGED, 0},
        {"negative block count", -1, 0, -32000, 1024, SFILE_DAMAGED, 0},
        {"no magic", 1, 1, 11111, 1024, SFILE_NO_MAGIC, 0},
        {"no blocks", 0, 0, -32000, 1024, SFILE_OK, 0},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            write_file("a.stm", c.blocks, c.present, 1, 3200, nullptr, c.magic);
        std::vector<int16_t> out(static_cast<std::size_t>(c.n) + 1, -7);
        stim_file_info info{};
        ASSERT_EQ(stim_file_read(path.c_str(), c.n, out.data(), &info), c.result);
        if (c.result != SFILE_OK) continue;
        EXPECT_EQ(info.samples_read, c.samples);
        EXPECT_EQ(info.rate, 32000);
        for (int t = 0; t < c.n; ++t)
            ASSERT_EQ(out[t], t < c.samples ? t + 1 : 0) << t;
        EXPECT_EQ(out[c.n], -7) << "nothing beyond n";
    }
    int16_t out[256];
    EXPECT_EQ(stim_file_read((dir_ / "none.stm").c_str(), 256, out, nullptr), SFILE_OPEN);
    std::ofstream(dir_ / "short.stm") << "only a few bytes";
    EXPECT_EQ(stim_file_read((dir_ / "short.stm").c_str(), 256, out, nullptr), SFILE_OPEN);
    EXPECT_EQ(stim_file_read(dir_.c_str(), 256, out, nullptr), SFILE_OPEN) << "a directory";
}

TEST_F(stim_file, TokenFileWithTheSamplesInItsFirstRecordIsAStimulus) {
    const std::string path = (dir_ / "record.tok").string();
    token_file* f = tcreate(path.c_str());
    ASSERT_NE(f, nullptr);
    token_set_layout(*f, 2, 512);
    le_put_i16(f->header + th_word_120, 1);
    le_put_i16(f->header + th_word_122, 3200);
    tinit(*f);
    std::vector<int16_t> words(512);
    for (int t = 0; t < 512; ++t)
        words[t] = static_cast<int16_t>(1000 - t);
    twrite_record(words.data(), words.size(), 1, *f);
    tclose(f);
    std::vector<int16_t> out(1024);
    stim_file_info info{};
    ASSERT_EQ(stim_file_read(path.c_str(), 1024, out.data(), &info), SFILE_OK);
    EXPECT_EQ(info.blocks, 4) << "both records' data blocks";
    EXPECT_EQ(info.rate, 32000);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 512), words);
}

TEST_F(stim_file, LoaderAsksKeepsAMemoAndAppliesThePolarity) {
    const std::string path = write_file("s.stm", 3, 3);
    // N 1024: 768 samples and zeros, no question.
    EXPECT_EQ(stim_load_file(path.c_str(), 1024), 1024);
    EXPECT_TRUE(dialog_record::boxes.empty());
    EXPECT_EQ(stim_master[767], 768);
    EXPECT_EQ(stim_master[768], 0);
    // Again: the memo says it is loaded.
    std::filesystem::remove(path);
    EXPECT_EQ(stim_load_file(path.c_str(), 1024), 0);
    EXPECT_TRUE(dialog_record::prompts.empty());

    // N 500: the truncation question; No keeps the master, Yes loads one block.
    write_file("s.stm", 3, 3, 1, 3200, [](int t) { return -t; });
    dialog_record::answers = {0};
    EXPECT_EQ(stim_load_file(path.c_str(), 500), 0);
    EXPECT_EQ(stim_master[767], 768);
    EXPECT_EQ(
        dialog_record::boxes,
        (std::vector<std::string>{
            "The stimulus is longer than the token. | Do you want to truncate the stimulus?"}));
    settings.Stim_Polarity = 1;
    EXPECT_EQ(stim_load_file(path.c_str(), 500), 500);
    EXPECT_EQ(stim_master[255], 255) << "reversed";
    EXPECT_EQ(stim_master[256], 0);
    EXPECT_EQ(stim_master[499], 0);
    EXPECT_EQ(stim_master[767], 768) << "beyond n untouched";
    EXPECT_EQ(stim_memo.length, 500);

    // A different rate asks first.
    settings.Stim_Polarity = 0;
    const std::string other = write_file("r.stm", 1, 1, 0, 22050);
    dialog_record::clear();
    dialog_record::answers = {0};
    EXPECT_EQ(stim_load_file(other.c_str(), 256), 0);
    EXPECT_EQ(dialog_record::boxes,
              (std::vector<std::string>{"Stimulus uses a different sampling rate | Do you still "
                                        "wish to use this stimulus?"}));
    EXPECT_EQ(stim_load_file(other.c_str(), 256), 256);
    EXPECT_EQ(stim_master[0], 1);
}

TEST_F(stim_file, OpenErrorAsksForAnotherName) {
    const std::string good = write_file("good.stm", 1, 1);
    const std::string bad = (dir_ / "bad.stm").string();
    write_file("nomagic.stm", 1, 1, 1, 3200, nullptr, 0);
    // Given up with an empty name: nothing loaded.
    EXPECT_EQ(stim_load_file(bad.c_str(), 256), 0);
    ASSERT_EQ(dialog_record::prompts.size(), 1u);
    EXPECT_EQ(dialog_record::prompts[0], "stimulus file '" + bad + "' not found or open error.");
    // A file without the magic, then the good one: loaded, and the name corrected.
    dialog_record::clear();
    dialog_record::retypes = {(dir_ / "nomagic.stm").string(), good};
    EXPECT_EQ(stim_load_file(bad.c_str(), 256), 256);
    EXPECT_EQ(dialog_record::prompts.size(), 2u);
    EXPECT_EQ(stim_master[10], 11);
    EXPECT_EQ(std::string(stim_memo.name), good);
    EXPECT_EQ(std::string(stim_name), good.substr(0, stim_name_bytes - 1));
}

}  // namespace
