/*
 * Checks how input read through curses becomes the bytes a PC keyboard would have given.
 * MapCursesKey translates one event on its own, while EscapeFilter takes a stream of events and
 * keeps state between them, because an Esc may be a key or the start of a sequence. A caller
 * therefore has to flush the filter when input pauses or ends, or a lone Esc stays held back.
 */
#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/terminal/key_mapping.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The flag is needed because key codes and characters overlap in number: ncurses has KEY_BACKSPACE
// as 263, which as a character is U+0107.
Bytes Map(bool isKeyCode, int code) {
  const host::KeyBytes k = host::MapCursesKey(isKeyCode, code);
  return Bytes(k.begin(), k.end());
}

TEST(TerminalKeyMapping, CursesCodesBecomePcKeys) {
  struct Case {
    bool isKeyCode;
    int code;
    Bytes bytes;
  };
  // Extended keys are a 0 followed by a scan code, F1 to F10 being 59 to 68. The 0 is what tells
  // F1 from a semicolon, also 59. A dropped key gives no bytes, whereas a character without a code
  // page 437 equivalent gives 0xFF.
  const Case cases[] = {
      {true, KEY_F(1), {0, 59}},
      {true, KEY_F(2), {0, 60}},
      {true, KEY_F(10), {0, 68}},
      {true, KEY_HOME, {0, 71}},
      {true, KEY_FIND, {0, 71}},
      {true, KEY_A1, {0, 71}},
      {true, KEY_UP, {0, 72}},
      {true, KEY_PPAGE, {0, 73}},
      {true, KEY_LEFT, {0, 75}},
      {true, KEY_RIGHT, {0, 77}},
      {true, KEY_END, {0, 79}},
      {true, KEY_SELECT, {0, 79}},
      {true, KEY_DOWN, {0, 80}},
      {true, KEY_NPAGE, {0, 81}},
      {true, KEY_IC, {0, 82}},
      {true, KEY_DC, {0, 83}},
      {true, KEY_BACKSPACE, {8}},
      {true, KEY_ENTER, {13}},
      {false, '\r', {13}},
      {false, '\n', {13}},
      {false, 0x7F, {8}},
      {false, 0x08, {8}},
      {false, '\t', {9}},
      {false, 27, {27}},
      {false, 'j', {'j'}},
      {false, ';', {';'}},
      {false, 0, {0, 3}},
      {false, 0xE9, {0x82}},
      {false, 0x00EB, {0x89}},
      {false, 0x263A, {0x01}},
      // dropped: keys the PC had no code for
      {true, KEY_F(11), {}},
      {true, KEY_F(12), {}},
      {true, KEY_RESIZE, {}},
      {true, KEY_MOUSE, {}},
      {true, KEY_BTAB, {}},
      // characters code page 437 lacks: a key no screen allows
      {false, 0x20AC, {0xFF}},
      {false, 0x4E2D, {0xFF}},
      {false, 0xFFFD, {0xFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(Map(c.isKeyCode, c.code), c.bytes) << c.isKeyCode << " " << c.code;
}

struct Event {
  bool isKeyCode;
  int code;
};

// One filter sees all the events, so an Esc in one event affects those after it.
Bytes Filter(const std::vector<Event>& events, bool flushAtEnd = true) {
  host::EscapeFilter filter;
  Bytes out;
  for (const Event& e : events) filter.Feed(e.isKeyCode, e.code, out);
  if (flushAtEnd) filter.Flush(out);
  return out;
}

TEST(TerminalKeyMapping, UnknownEscapeSequencesAreDropped) {
  struct Case {
    std::vector<Event> events;
    Bytes bytes;
  };
  // A bracket sequence lasts until its final byte: after Esc [ 9 9 the ~ ends it and the a comes
  // through. Esc O takes just one more character, and Esc ] runs on to the BEL, 7.
  const Case cases[] = {
      {{{false, 27}}, {27}},                         // Esc alone
      {{{false, 27}, {false, 27}}, {27, 27}},        // Esc twice
      {{{false, 27}, {true, KEY_UP}}, {27, 0, 72}},  // Esc, then a known key
      {{{false, 27}, {false, '['}, {false, '9'}, {false, '9'}, {false, '~'}, {false, 'a'}}, {'a'}},
      {{{false, 27}, {false, '['}, {false, '1'}, {false, ';'}, {false, '5'}, {false, 'Z'}}, {}},
      {{{false, 27}, {false, 'O'}, {false, 'x'}, {false, 'b'}}, {'b'}},              // unknown SS3 key
      {{{false, 27}, {false, ']'}, {false, '1'}, {false, 7}, {false, 'c'}}, {'c'}},  // an OSC reply
      {{{false, 27}, {false, 'x'}}, {host::UnknownKeyByte}},                         // Alt + x: beeps
      {{{false, 'a'}, {true, KEY_F(1)}, {false, 'b'}}, {'a', 0, 59, 'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.events), c.bytes);
  // A sequence cut off by the end of input is still dropped.
  EXPECT_EQ(Filter({{false, 27}, {false, '['}, {false, '2'}}), Bytes{});
}

}  // namespace
