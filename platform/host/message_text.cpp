/*
 * Rewrites what a terminal could act on: printable ASCII passes, control bytes become escapes, and
 * the rest is decoded as UTF-8 to tell characters from stray bytes. Complain sends its text
 * through this before writing to stderr.
 */
#include "platform/host/message_text.h"

#include <cstdio>

#include <cstdint>

#include "platform/host/utf8.h"

namespace host {
namespace {

void AppendHex(std::string& out, uint8_t byte) {
  static constexpr char Digits[] = "0123456789abcdef";
  out += "\\x";
  out += Digits[byte >> 4];
  out += Digits[byte & 0x0F];
}

// Length of the well-formed UTF-8 sequence at text[pos], or 0.
size_t Utf8Length(std::string_view text, size_t pos) {
  char32_t codePoint = 0;
  const int length = DecodeUtf8(text.substr(pos), codePoint);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

std::string EscapeForMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const uint8_t byte = static_cast<uint8_t>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      // A typed backslash and n come out as \\n, distinct from a real newline, which is shown as
      // \n.
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      switch (byte) {
        case 0x07:
          out += "\\a";
          break;
        case 0x08:
          out += "\\b";
          break;
        case 0x09:
          out += "\\t";
          break;
        case 0x0A:
          out += "\\n";
          break;
        case 0x0D:
          out += "\\r";
          break;
        case 0x1B:
          out += "\\e";
          break;
        default:
          AppendHex(out, byte);
          break;
      }
      ++pos;
      continue;
    }
    const size_t length = Utf8Length(text, pos);
    // U+0080-U+009F are the C1 controls (CSI, OSC, ...) in UTF-8 form.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[pos + 1]) < 0xA0;
    if (length == 0 || c1) {
      // A malformed sequence gives up one byte only, so the next may start a character: FF 41
      // becomes \xffA.
      const size_t bytes = c1 ? 2 : 1;
      for (size_t i = 0; i < bytes; ++i) AppendHex(out, static_cast<uint8_t>(text[pos + i]));
      pos += bytes;
      continue;
    }
    out.append(text.substr(pos, length));
    pos += length;
  }
  return out;
}

void Complain(std::string_view programName, std::string_view text) {
  // The newline is added after escaping, or it would be shown as \n; programName goes out as it
  // is.
  const std::string line = std::string(programName) + ": " + EscapeForMessage(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace host
