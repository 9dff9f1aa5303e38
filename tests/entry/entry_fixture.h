// The entry suites: a scratch directory, the stimulus dialogs answered by the recorder, the rate
// and sweep length of a list run.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/scratch_dir.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "reset_all.h"
#include "stimulus/stimulus.h"
#include "stimulus/synthesis_fixture.h"

class entry_test : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        dialog_record::clear();
        stim_set_dialogs({dialog_record::box, dialog_record::retype});
        settings.work.rate = 32000;
        settings.work.size = 1024;
    }
    void TearDown() override { reset_all(); }

    // All boxes shown so far, one per line.
    static std::string boxes() {
        std::string all;
        for (const std::string& b : dialog_record::boxes)
            all += b + "\n";
        return all;
    }

    calendar_date date{26, 8, 22};
    scratch_dir dir_;
};
