// Code page 437: the byte a cell of video memory holds, and the Unicode
// glyph a host shows for it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The glyph of every byte 0..255; 0x00 has none (shown as a blank).
char32_t Cp437ToUnicode(uint8_t code);

// The byte for a code point, or -1 when code page 437 has no such glyph.
int UnicodeToCp437(char32_t codePoint);

// Program texts are UTF-8 in the source; this turns them into the bytes
// that go into video memory. Characters outside the code page become '?'.
std::string Utf8ToCp437(std::string_view utf8);

// The glyph of a byte as UTF-8 (a blank for 0x00).
std::string Cp437GlyphUtf8(uint8_t code);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the next code point of a UTF-8 text; advances pos. Malformed
// bytes come back as U+FFFD, one byte at a time.
char32_t NextUtf8(std::string_view text, size_t& pos);
