// The stimulus module with its operator dialogs replaced by a recorder that answers from a
// script, in a scratch directory where stimulus files are written byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"
#include "stimulus/stimulus_file.h"

struct dialog_record {
    static inline std::vector<std::string> boxes;    // every line shown, boxes joined by " | "
    static inline std::deque<int> answers;           // answers to Yes/No boxes; Yes when empty
    static inline std::deque<std::string> retypes;   // names typed at the retype prompt
    static inline std::vector<std::string> prompts;  // lines shown with the retype prompt

    static int box(int mode, int n, const char* const* lines) {
        std::string joined;
        for (int i = 0; i < n; ++i)
            joined += (i ? " | " : "") + std::string(lines[i] ? lines[i] : "");
        boxes.push_back(joined);
        if (mode <= 0) return 'x';
        if (answers.empty()) return 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    static void retype(const char* line, char* name, int width) {
        prompts.push_back(line);
        std::string typed = retypes.empty() ? "" : retypes.front();
        if (!retypes.empty()) retypes.pop_front();
        std::snprintf(name, static_cast<std::size_t>(width) + 1, "%s", typed.c_str());
    }
    static void clear() {
        boxes.clear();
        answers.clear();
        retypes.clear();
        prompts.clear();
    }
};

class stimulus_test : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
        char pattern[] = "/tmp/evoka-stim-XXXXXX";
        dir_ = mkdtemp(pattern);
        settings.work.rate = 32000;
        settings.work.size = 1024;
    }
    void TearDown() override {
        reset_all();
        std::filesystem::remove_all(dir_);
    }

    // A stimulus file: the header with the block count, rate exponent and mantissa and the
    // magic, then `present` blocks of samples value(t).
    std::string write_file(const char* name, int blocks, int present, int exponent = 1,
                           int mantissa = 3200, int (*value)(int) = nullptr,
                           int magic = -32000) const {
        std::vector<unsigned char> bytes(stim_file_header_bytes + present * 512u, 0);
        auto put = [&](std::size_t at, int v) {
            bytes[at] = static_cast<unsigned char>(v & 0xff);
            bytes[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
        };
        put(sfh_blocks, blocks);
        put(sfh_exponent, exponent);
        put(sfh_mantissa, mantissa);
        put(sfh_magic, magic);
        for (int t = 0; t < present * 256; ++t)
            put(stim_file_header_bytes + 2u * t, value ? value(t) : t + 1);
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::vector<int16_t> buffer(int n) { return {stim_buffer, stim_buffer + n}; }
    static int peak(int n) {
        int p = 0;
        for (int t = 0; t < n; ++t)
            p = std::max(p, std::abs(int{stim_buffer[t]}));
        return p;
    }

    std::filesystem::path dir_;
};
