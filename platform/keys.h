// The BIOS key words of the named keys: scan code in the high byte, character in the low
// byte (0 for a key that types none). Both backends map their keys onto these.
#pragma once
#include <cstdint>

enum KeyWord : uint16_t {
  KeyEsc = 0x011B,
  KeyBackspace = 0x0E08,
  KeyTab = 0x0F09,
  KeyEnter = 0x1C0D,
  KeySpace = 0x3920,
  KeyF1 = 0x3B00,
  KeyF2 = 0x3C00,
  KeyF3 = 0x3D00,
  KeyF4 = 0x3E00,
  KeyF5 = 0x3F00,
  KeyF6 = 0x4000,
  KeyF7 = 0x4100,
  KeyF8 = 0x4200,
  KeyF9 = 0x4300,
  KeyF10 = 0x4400,
  KeyHome = 0x4700,
  KeyUp = 0x4800,
  KeyPgUp = 0x4900,
  KeyLeft = 0x4B00,
  KeyRight = 0x4D00,
  KeyEnd = 0x4F00,
  KeyDown = 0x5000,
  KeyPgDn = 0x5100,
  KeyIns = 0x5200,
  KeyDel = 0x5300,
  KeyF11 = 0x8500,
  KeyF12 = 0x8600,
  KeyCtrlC = 0x2E03,
  KeyBreakWord = 0x8000,  // the other word that ends the program; which key stores it depends on the BIOS
};

// F1..F12 in order.
inline constexpr uint16_t FunctionKeys[12] = {KeyF1, KeyF2, KeyF3, KeyF4,  KeyF5,  KeyF6,
                                              KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12};

// Scan codes of the letter keys A..Z.
inline constexpr uint8_t LetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
                                                0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,
                                                0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16,
                                                0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Ctrl with letter A..Z (0..25): the letter's scan code and control character 1..26.
constexpr uint16_t CtrlLetterKey(int letter) {
  return static_cast<uint16_t>(LetterScanCodes[letter] << 8 | (letter + 1));
}
static_assert(CtrlLetterKey('C' - 'A') == KeyCtrlC, "Ctrl-C is the C key with character 3");

// The BIOS keyboard flags (the byte at 0040:0017) as they stood when a key was pressed; a key
// event carries them in its x. Ctrl+Shift+Z stores the same word as Ctrl+Z: only these tell.
const int FlagLeftShift = 0x02;
const int FlagCtrl = 0x04;
const uint16_t KeyFlagsOffset = 0x17;
