// Console fonts in code page 866, read from the PSF files at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Loads the 8x8 and 8x16 fonts; on failure fills *error and returns false.
bool LoadFonts(std::string* error);
bool FontsLoaded();
const uint8_t* Glyph8(uint8_t cp866);   // 8 rows, MSB leftmost
const uint8_t* Glyph16(uint8_t cp866);  // 16 rows
const uint8_t* Glyph8Table();           // the 256 glyphs of Glyph8, 8 bytes each; null until loaded
uint16_t Cp866ToUnicode(uint8_t c);     // 01h..1Fh and 7Fh as the graphic characters their glyphs show
int UnicodeToCp866(uint32_t cp);        // -1 when the character is not in code page 866
std::string Cp866ToUtf8(const char* text);  // control bytes 01h..1Fh stay control characters
void AppendUtf8(std::string* out, uint32_t cp);  // one character of the basic plane as UTF-8
std::string Utf8ToCp866(const std::string& text);  // characters outside code page 866 are dropped
// The UTF-8 character at text[*at] as its code page 866 byte, or -1 when it is dropped;
// *at moves past it (one byte for a broken sequence).
int NextCp866(const char* text, size_t length, size_t* at);
