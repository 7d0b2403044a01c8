// Typed bytes to the bytes the machine's keyboard queue holds: the escape
// sequences of the keys (terminfo's and those of other common terminals),
// characters in the terminal's charset turned into code page 437, unknown
// sequences dropped. A byte that decodes to nothing, or a character code
// page 437 lacks, is still a key press: it arrives as a code no screen
// allows, so the program beeps instead of ignoring the pupil.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal/key_mapping.h"

namespace host {

struct KeySequence {
  std::string bytes;  // starts with Esc
  int keyCode;        // a curses KEY_* constant
};

class KeyDecoder {
 public:
  // charset as iconv names it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968");
  // one iconv cannot open decodes as ASCII.
  KeyDecoder(std::vector<KeySequence> sequences, const std::string& charset);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Appends the key bytes of what came; an incomplete sequence or
  // character is held for the next bytes.
  void Feed(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);
  // Nothing more came within the Esc delay: a held Esc is a press of its
  // own, a cut-off character a key that is not allowed, a cut-off
  // sequence nothing.
  void Flush(std::vector<uint8_t>& out);
  // Forgets whatever is held.
  void Reset();
  bool Holding() const { return !pending_.empty() || filter_.Holding(); }

 private:
  enum class Step { Done, Wait };
  Step Decode(bool final, std::vector<uint8_t>& out);
  // The character text starts with: its code point and length; 0 when
  // more bytes are needed; -n when its first n bytes begin no character
  // (a cut-off sequence counts as one).
  int DecodeCharacter(std::string_view text, char32_t& codePoint) const;

  std::vector<KeySequence> sequences_;
  bool utf8_ = true;
  void* converter_ = nullptr;  // iconv_t for other charsets
  std::string pending_;
  EscapeFilter filter_;
};

// The charset the terminal speaks by the locale: LC_CTYPE's CODESET once
// setlocale(LC_CTYPE, "") has run, or, when the named locale is not
// installed, the charset part of its name ("de_DE.ISO-8859-1"), when iconv
// knows it; else ASCII.
std::string TerminalCharset(bool localeSet, const char* codeset, const char* localeName);
bool IsUtf8Charset(const std::string& charset);

}  // namespace host
