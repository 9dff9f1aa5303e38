// Built-in defaults of the settings record and the printer setup.
#include "base/settings.h"

#include "base/text_field.h"
#include "base/version.h"

settings_record settings;
printer_record printer;

namespace {

settings_record default_settings() {
    settings_record s{};
    s.MP_sensitivity = 5.0f;
    s.AD_sensitivity = 9400.0f;
    s.DA1_sensitivity = 1700.0f;
    s.DA2_sensitivity = 1700.0f;
    s.LS1_sensitivity = 2.0f;
    s.LS2_sensitivity = 2.0f;
    s.Refresh = 0.0f;
    s.DSP = 1;
    s.MP_channel = 0;
    s.EP_channel = 3;
    s.EP_start = 0.0f;

    s.rate = 32000;
    s.sweeps = 20;
    s.sets = 100;
    s.size = 1024;
    s.limit = 1500.0f;
    s.Time1 = 4.0f;
    s.Time2 = 14.0f;
    s.Target = 68.0f;
    s.FFTkHz = 2;
    s.FFTdB = 40;
    s.Tolerance = 3.0f;
    s.chk_swps = 20;
    s.chk_atten = 31.5f;
    s.F1 = 0.0f;
    s.F2 = 0.0f;
    s.MAX_level = 70.0f;
    s.Xrange = 16.0f;
    s.Yrange = 0.000002f;
    s.Wt_Av = WT_VAR;
    s.Reject_Mode = REJECT_RAW;
    s.Min_Sets = 20;
    s.VR1 = 2.0f;
    s.VR2 = 3.0f;
    s.repr1 = 0.6f;
    s.repr2 = 0.9f;
    s.Tone_Freq = 1000.0f;
    s.Tone_Level = 65.0f;
    s.Run_mode = RUN_REAL_TIME;
    copy_text(s.Record_File, "record.swp");
    s.AQM = QM_FSP;
    s.PQM = QM_FMP;
    s.Filter = 0;
    s.Nmp = 5;
    s.NHL_level = 35.0f;
    s.EPA_HPF = 1;
    s.EPA_LPF = 1;
    s.EPA_AGN = 4;
    s.EPA_PGN = 0;
    s.EPA_ACC = 0;
    s.EPA_NTF = 1;
    s.PQM_Stop = 0;
    s.OK_Stop = 0;
    s.Make_Template = 1;
    s.cal_atten = 11.5f;
    s.polarity = 0;
    s.cal_type = 0;
    s.cal_swps = 20;
    s.chk_size = 1024;
    s.check_signal = 0;
    s.EPA_FLAG = 0;
    s.RN_target = 0.0f;

    s.tone = {32000, 1024, 1.0f};

    s.Display_Units = 1;
    s.Points_Displayed = 0;
    s.First_Track = 0;
    s.Show_QM = 0;
    s.Correlate_With = 0;
    s.Signal_Type = 1;
    s.Masker_Type = 0;
    s.Calibration_Type = 1;
    s.Stim_Polarity = 0;
    s.Window_Choice = 1;
    s.Stim_Level = 0.0f;
    s.Click_Duration = 0.1f;
    s.Click_Level = 0.0f;
    s.Signal_Frequency = 1000.0f;
    s.Signal_Level = 0.0f;
    s.Signal_Duration = 2.0f;
    s.Signal_Start = 0.0f;
    s.Masker_Frequency = 1000.0f;
    s.Masker_Level = 0.0f;
    s.Masker_Duration = 100.0f;
    s.Masker_Ramp = 2.0f;
    s.Tone_Channel = 0;
    s.Electrode_Polarity = 1;
    s.Ear_Choice = 0;

    copy_text(s.ini_file, "evoka.ini");
    s.work = {s.size, s.sweeps, s.sets, s.rate, s.Wt_Av, s.AQM, s.PQM};
    return s;
}

}  // namespace

void settings_reset() {
    settings = default_settings();
    printer = printer_record{};
    printer_set_port("screen.ps");
    printer.Type = PRINT_COLOR_POSTSCRIPT;
    printer.Orient = ORIENT_PORTRAIT;
    printer_set_label(owner_line);
    copy_text(printer.creator, print_creator);
}

void printer_set_port(const char* port) {
    copy_text(printer.Port, port);
}
void printer_set_type(int type) {
    printer.Type = type;
}
void printer_set_orient(int orient) {
    printer.Orient = orient;
}
void printer_set_label(const char* label) {
    copy_text(printer.Label, label);
}
void printer_set_title(const char* title) {
    copy_text(printer.title, title);
}

float signed_input_sensitivity() {
    return static_cast<float>(settings.DSP) * settings.AD_sensitivity;
}

double amp_gain_number() {
    const int i = settings.EPA_AGN;
    return i >= 0 && i < amp_gain_count ? amp_gains[i] : 1.0;
}
