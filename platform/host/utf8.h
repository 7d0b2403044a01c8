// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past
// U+10FFFF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

// The character at the start of text: its length in bytes (1 to 4), with
// its code point; 0 when text ends inside it; -i when its byte i cannot
// belong to it (-1: the first byte starts no character), so that the i
// bytes before that one go together as one undecodable key or byte run.
inline int DecodeUtf8(std::string_view text, char32_t& codePoint) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  if (n == 0) return 0;
  const uint8_t lead = p[0];
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  int length;
  char32_t value;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= n) return 0;
    const uint8_t b = p[i];
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return -i;
    value = (value << 6) | (b & 0x3F);
  }
  codePoint = value;
  return length;
}

}  // namespace host
