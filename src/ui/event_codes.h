// The event codes the screen layer's mailbox delivers: characters 1 to 255, extended keys as
// 0x800 plus the PC scan code, mouse buttons, and 3 for Ctrl-C or the end of the window.
#pragma once

inline constexpr int EV_NONE = 0;
inline constexpr int EV_QUIT = 3;       // Ctrl-C, or the window was destroyed
inline constexpr int EV_CLICK = 1025;   // left button pressed (at the last mouse position)
inline constexpr int EV_RCLICK = 1026;  // right button pressed

inline constexpr int KEY_ESC = 27;

inline constexpr int KEY_EXTENDED = 0x800;
inline constexpr int KEY_SHIFT_TAB = 2063;  // 0x80F
inline constexpr int KEY_F1 = 2107;         // 0x83B; F2 to F10 follow, up to 2116
inline constexpr int KEY_F8 = 2114;
inline constexpr int KEY_F9 = 2115;
inline constexpr int KEY_F10 = 2116;
inline constexpr int KEY_HOME = 2119;        // 0x847
inline constexpr int KEY_UP = 2120;          // 0x848
inline constexpr int KEY_PGUP = 2121;        // 0x849
inline constexpr int KEY_LEFT = 2123;        // 0x84B
inline constexpr int KEY_RIGHT = 2125;       // 0x84D
inline constexpr int KEY_END = 2127;         // 0x84F
inline constexpr int KEY_DOWN = 2128;        // 0x850
inline constexpr int KEY_PGDN = 2129;        // 0x851
inline constexpr int KEY_INS = 2130;         // 0x852
inline constexpr int KEY_DEL = 2131;         // 0x853
inline constexpr int KEY_CTRL_LEFT = 2163;   // 0x873
inline constexpr int KEY_CTRL_RIGHT = 2164;  // 0x874
inline constexpr int KEY_CTRL_END = 2165;    // 0x875
inline constexpr int KEY_CTRL_HOME = 2167;   // 0x877
// Shift-Left and Shift-Right arrive as the characters "4" and "6".
inline constexpr int KEY_SHIFT_LEFT = '4';
inline constexpr int KEY_SHIFT_RIGHT = '6';
