// Turns video memory into terminal output: only the cells that changed
// since the last frame sent, as one string of bytes for one write().
// Pure: the terminal's state is what SentFrame says it is.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host.h"

namespace host {

// The bytes each code page 437 byte is written as on one terminal.
using GlyphTable = std::array<std::string, 256>;

struct FrameOptions {
  bool trueColor = false;  // exact VGA RGB; else the ANSI colours
  bool asciiOnly = false;  // no UTF-8: plain ASCII stand-ins
  // The terminal's own charset when set (then asciiOnly does not count).
  std::shared_ptr<const GlyphTable> glyphs;
};

// The glyphs in a charset as iconv names it: UTF-8, or the charset's own
// byte where it has the glyph, else the ASCII stand-in. Never a control.
GlyphTable MakeGlyphTable(const std::string& charset);

// Lines, shades and a few signs the charset lacks drawn with the terminal's
// line set instead of stand-ins: terminfo's acsc (pairs of a VT100 line-set
// character and the terminal's own), entered with smacs, left with rmacs.
void UseLineSet(GlyphTable& table, const std::string& acsc, const std::string& enter, const std::string& leave);

// Whether every code page 437 character of cp437 shows as itself, not as a
// stand-in.
bool ShowsAll(const GlyphTable& table, std::string_view cp437);

// What the terminal shows now, as far as the writer knows.
struct SentFrame {
  bool valid = false;        // false: screen content unknown, redraw all
  uint8_t video[4000] = {};  // character, attribute per cell
  int attr = -1;             // current SGR state as a cell attribute, -1 unknown
  int column = 0, row = 0;   // terminal cursor, 1-based; 0 unknown
  int cursorVisible = -1;    // -1 unknown
};

// Bytes that bring the terminal from sent to (video, cursor); updates sent.
std::string RenderFrame(SentFrame& sent, const uint8_t* video, const CursorState& cursor, const FrameOptions& options);

// SGR sequence that changes the terminal's colours from attribute `from`
// (-1: unknown) to `to`; empty when nothing changes.
std::string AttrChange(int from, uint8_t to, bool trueColor);

// What one cell byte looks like on the terminal: its glyph as UTF-8, or
// an ASCII stand-in. Never a control character.
std::string CellGlyph(uint8_t code, bool asciiOnly);

// BIOS colour number (0..15) -> ANSI colour number (0..7, +8 bright).
int BiosToAnsi(int biosColor);

}  // namespace host
