// Typed bytes to key bytes, and the glyphs written back, in the charsets a
// terminal may speak.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal/frame_writer.h"
#include "platform/host/terminal/key_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t No = host::UnknownKeyByte;

std::vector<host::KeySequence> Sequences() {
  return {{"\x1b[A", KEY_UP}, {"\x1bOP", KEY_F(1)}, {"\x1b[5~", KEY_PPAGE}, {"\x1b[[A", KEY_F(1)}};
}

// Each string is one read; the decoder is flushed at the end, as after the
// Esc delay.
Bytes Decode(const std::string& charset, const std::vector<std::string>& reads) {
  host::KeyDecoder decoder(Sequences(), charset);
  Bytes out;
  for (const std::string& r : reads) decoder.Feed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), out);
  decoder.Flush(out);
  return out;
}

struct Case {
  std::vector<std::string> reads;
  Bytes keys;
};

TEST(TerminalKeyDecoder, Utf8BytesThatMakeNoCharacterAreKeysNobodyAllows) {
  const Case cases[] = {
      {{"j\r"}, {'j', 13}},
      {{"\xc3\xa9\xc3\xab\xc3\xaf\xc3\xbc"}, {130, 137, 139, 129}},  // é ë ï ü
      {{"\xc3", "\xa9"}, {130}},                                     // split over two reads
      {{"\xe9", "\xe9", "\xe9"}, {No, No, No}},                      // Latin-1 é on a UTF-8 line
      {{"\xff\x80"}, {No, No}},
      {{"\xc3"}, {No}},      // cut off
      {{"\xf0\x9f"}, {No}},  // cut off: one key, not two
      {{"\xe1"
        "a"},
       {No, 'a'}},  // broken: the next byte still counts
      {{"\xe1\x80"
        "a"},
       {No, 'a'}},
      {{"\xc0\xaf"}, {No, No}},                  // overlong '/'
      {{"\xed\xa0\x80"}, {No, No, No}},          // a surrogate
      {{"\xf4\x90\x80\x80"}, {No, No, No, No}},  // beyond U+10FFFF
      {{"\xe2\x82\xac"}, {No}},                  // €: no glyph in code page 437
      {{"\xe2\x95\x94"}, {201}},                 // ╔
  };
  for (const Case& c : cases) EXPECT_EQ(Decode("UTF-8", c.reads), c.keys) << ::testing::PrintToString(c.reads);
}

TEST(TerminalKeyDecoder, EscapeSequencesAcrossReads) {
  const Case cases[] = {
      {{"\x1b[A"}, {0, 72}},
      {{"\x1b", "[", "A"}, {0, 72}},  // a sequence split over reads
      {{"\x1b"}, {27}},               // Esc alone, after the delay
      {{"\x1b\x1b[A"}, {27, 0, 72}},
      {{"\x1b[[A\x1b[5~"}, {0, 59, 0, 73}},  // the longest known sequence wins
      {{"\x1b[99~x"}, {'x'}},                // unknown: dropped
      {{"\x1b[1;5", "A", "y"}, {'y'}},
      {{"\x1b[12"}, {}},               // cut off: dropped
      {{"\x1b\xc3\xa9z"}, {No, 'z'}},  // Alt + é: a key no screen takes
      {{"\x1bj"}, {No}},               // Alt + j
      {{"\x1bOP\xe9"}, {0, 59, No}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode("UTF-8", c.reads), c.keys) << ::testing::PrintToString(c.reads);
}

TEST(TerminalKeyDecoder, EightBitCharsetsDecodeToCodePage437) {
  struct CharsetCase {
    const char* charset;
    std::string typed;
    Bytes keys;
  };
  const CharsetCase cases[] = {
      {"ISO-8859-1",
       "\xe9\xeb\xef\xfc"
       "a",
       {130, 137, 139, 129, 'a'}},
      {"ISO-8859-1", "\xa4\x1b[A", {No, 0, 72}},  // ¤ has no glyph
      {"ISO-8859-15", "\xe9\xa4", {130, No}},     // € is 0xA4 here
      {"CP1252", "\xe9\x80", {130, No}},
      {"ANSI_X3.4-1968",
       "\xe9"
       "a",
       {No, 'a'}},  // the C locale: ASCII only
      {"NO-SUCH-CHARSET",
       "\xe9"
       "a",
       {No, 'a'}},
  };
  for (const CharsetCase& c : cases) EXPECT_EQ(Decode(c.charset, {c.typed}), c.keys) << c.charset;
}

TEST(TerminalKeyDecoder, CharsetFollowsTheLocale) {
  struct CharsetCase {
    bool localeSet;
    const char* codeset;
    const char* name;
    const char* charset;
  };
  const CharsetCase cases[] = {
      {true, "UTF-8", "nl_NL.UTF-8", "UTF-8"},
      {true, "ISO-8859-1", "nl_NL.ISO-8859-1", "ISO-8859-1"},
      {true, "ANSI_X3.4-1968", "C", "ANSI_X3.4-1968"},
      // a locale that is not installed still names the terminal's charset
      {false, nullptr, "nl_NL.ISO-8859-15@euro", "ISO-8859-15"},
      {false, nullptr, "de_DE.utf8", "UTF-8"},
      {false, nullptr, "nl_NL", "ANSI_X3.4-1968"},
      {false, nullptr, "nl_NL.NO-SUCH", "ANSI_X3.4-1968"},
      {false, nullptr, "nl_NL.../x", "ANSI_X3.4-1968"},  // only a plain name goes to iconv
      {false, nullptr, nullptr, "ANSI_X3.4-1968"},
  };
  for (const CharsetCase& c : cases) {
    EXPECT_EQ(host::TerminalCharset(c.localeSet, c.codeset, c.name), c.charset) << (c.name ? c.name : "(none)");
  }
}

TEST(TerminalKeyDecoder, GlyphsAreWrittenInTheTerminalsCharset) {
  const host::GlyphTable utf8 = host::MakeGlyphTable("UTF-8");
  const host::GlyphTable latin1 = host::MakeGlyphTable("ISO-8859-1");
  const host::GlyphTable ascii = host::MakeGlyphTable("ANSI_X3.4-1968");
  EXPECT_EQ(utf8[201], "╔");
  EXPECT_EQ(utf8[130], "é");
  EXPECT_EQ(latin1[130], "\xe9");  // é
  EXPECT_EQ(latin1[250], "\xb7");  // ·
  EXPECT_EQ(latin1[201], "+");     // no box corner in Latin-1
  EXPECT_EQ(latin1['A'], "A");
  EXPECT_EQ(ascii[130], "e");
  for (int code = 0; code < 256; ++code) {
    for (const host::GlyphTable* table : {&latin1, &ascii}) {
      ASSERT_EQ((*table)[code].size(), 1u) << code;
      const auto byte = static_cast<uint8_t>((*table)[code][0]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0)) << code;
    }
    EXPECT_LT(static_cast<uint8_t>(ascii[code][0]), 0x80) << code;
  }
}

}  // namespace
