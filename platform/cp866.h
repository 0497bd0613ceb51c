// Code page 866 text literals: the sources are UTF-8, the program's texts are CP866 bytes.
#pragma once
#include <cstddef>

template <size_t N>
struct Cp866Literal { char bytes[N]; };

// Converts the Russian letters, Ё/ё and ASCII at compile time; anything else is a build error.
template <size_t N>
constexpr Cp866Literal<N> EncodeCp866(const char (&utf8)[N]) {
  Cp866Literal<N> out{};
  size_t o = 0;
  for (size_t i = 0; i < N && utf8[i] != 0;) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) { out.bytes[o++] = static_cast<char>(c); ++i; continue; }
    if ((c & 0xE0) != 0xC0 || i + 1 >= N) throw "only two-byte UTF-8 letters are supported";
    unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    i += 2;
    unsigned b = 0;
    if (cp >= 0x410 && cp <= 0x42F) b = 0x80 + (cp - 0x410);
    else if (cp >= 0x430 && cp <= 0x43F) b = 0xA0 + (cp - 0x430);
    else if (cp >= 0x440 && cp <= 0x44F) b = 0xE0 + (cp - 0x440);
    else if (cp == 0x401) b = 0xF0;
    else if (cp == 0x451) b = 0xF1;
    else throw "character outside code page 866";
    out.bytes[o++] = static_cast<char>(b);
  }
  return out;
}

// CP866("Текст") is a pointer to the zero-terminated CP866 bytes, made at compile time.
#define CP866(s) ([]() -> const char* { static constexpr auto encoded = EncodeCp866(s); return encoded.bytes; }())
