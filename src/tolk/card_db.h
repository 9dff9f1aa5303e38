// The card database: sound-card types named by a prefix of the device name, with their sample
// format and the voltage at digital full scale of each input and output channel.
// Thread: the library caller's thread. Built in at start, replaced once at initialisation from
// the configuration file, completed lazily by io_card_type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int card_max_types = 20;
inline constexpr int card_name_size = 40;  // 39 characters and the terminator

struct card_info {
    char Name[card_name_size];  // prefix of the device names of this type; "" ends the table
    int bits;                   // valid bits per sample
    int left;                   // 8 x nbps - bits in the built-in rows; carried, not used
    int nbps;                   // bytes per sample of the card's sample words
    int ncad;                   // input (AD) channels
    int ncda;                   // output (DA) channels
    uint32_t gdsr;              // carried, not used
    double ad_mv_fs[8];         // input full scale of channels 1 to 8, volts
    double da_mv_fs[8];         // output full scale of channels 1 to 8, volts
};

extern std::array<card_info, card_max_types> card_table;  // index 0: the fallback type
extern int card_count;                                    // types before the first empty name

// Restores the built-in table of eleven cards.
void card_reset();

// Reads the configuration file: the one named by the environment variable "TOLK.CFG" when it
// is set, else the first of the default places that opens, else "tolk.cfg" found as
// find_default_file finds it (the current directory, then the program's shipped-file folders).
// Nothing happens when none opens.
void card_load();

// The longest configuration file path taken.
inline constexpr std::size_t card_path_max = 255;

// Reads one configuration file (a regular file; a leading byte-order mark is skipped) into the
// table. 0; 1 when it cannot be opened; 2 when it is refused with a message on standard error
// (a path over card_path_max characters, not a regular file, too large).
int card_load_file(const char* path);

// Reads configuration text held in memory, exactly as a file of those bytes would be read.
void card_load_text(const char* data, std::size_t size);

// Fills channels 2 .. min(ncad, 8) (and ncda) that are 0 with channel 1's value, in every type
// before the first empty name, and sets card_count.
void card_fill_channels();

// Index of the first type whose non-empty name is a case-insensitive prefix of name; 0 when none.
int card_match(const char* name);

// The card type of a device (0 when the library has no devices); completes the table first.
int io_card_type(int device);
