// How the program's counts sit in a sound card's 32-bit samples, on both sides of the card. The
// bridge plays and records by these two figures and the simulated card's worlds read and write
// their samples by them, so both ends agree on what one count is.
#pragma once

// An output count c is played as the sample c x 65537 (4294967295 / 65535): full scale 32767
// plays as 2147450879; the bridge truncates the product toward zero and clamps it to 32 bits.
inline constexpr double card_output_sample_per_count = 65537.0;

// A recorded sample s is s / 256 counts (a 24-bit converter's word holds whole counts); the
// bridge truncates the quotient toward zero.
inline constexpr double card_input_sample_per_count = 256.0;
