#include "platform/host/terminal/frame_writer.h"

#include <iconv.h>

#include <array>
#include <cstring>

#include "platform/cp437.h"
#include "platform/host/palette.h"
#include "platform/host/terminal/key_decoder.h"

namespace host {
namespace {

// ASCII stand-ins for every byte when the terminal cannot take UTF-8.
constexpr char LowStandIns[] = " @@****.#o#mf!!*><|!PS-|^v><L-^v";
constexpr char HighStandIns[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ":%#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof(LowStandIns) == 33 && sizeof(HighStandIns) == 129);

bool IsBlank(uint8_t code) { return code == ' ' || code == 0x00 || code == 0xFF; }

// Two blanks on the same background look the same whatever their
// foreground and blink.
bool LooksSame(const uint8_t* a, const uint8_t* b) {
  return IsBlank(a[0]) && IsBlank(b[0]) && (a[1] & 0x70) == (b[1] & 0x70);
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendRgb(std::string& out, int layer, int biosColor) {
  const uint32_t rgb = VgaRgb[biosColor];
  out += std::to_string(layer) + ";2;" + std::to_string(rgb >> 16) + ';' + std::to_string((rgb >> 8) & 0xFF) + ';' +
         std::to_string(rgb & 0xFF);
}

void MoveTo(std::string& out, SentFrame& sent, int column, int row) {
  if (sent.column == column && sent.row == row) return;
  out += "\x1b[";
  AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
  sent.column = column;
  sent.row = row;
}

// The attribute a blank is drawn with: its foreground and blink do not
// show, so the terminal keeps its own and only the background changes.
uint8_t EffectiveAttr(uint8_t code, uint8_t attr, int current) {
  if (!IsBlank(code) || current < 0) return attr;
  return static_cast<uint8_t>((current & 0x8F) | (attr & 0x70));
}

}  // namespace

int BiosToAnsi(int biosColor) {
  // BIOS order is blue-green-red from bit 0, ANSI red-green-blue.
  return (biosColor & 0x8) | ((biosColor & 1) << 2) | (biosColor & 2) | ((biosColor & 4) >> 2);
}

std::string AttrChange(int from, uint8_t to, bool trueColor) {
  const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
  const bool blink = (to & 0x80) != 0;
  const bool known = from >= 0;
  std::string params;
  const auto add = [&](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  if (!known || ((from & 0x80) != 0) != blink) add(blink ? "5" : "25");
  if (!known || (from & 0x0F) != fg) {
    std::string p;
    if (trueColor) {
      AppendRgb(p, 38, fg);
    } else {
      const int ansi = BiosToAnsi(fg);
      AppendNumber(p, (ansi & 8 ? 90 : 30) + (ansi & 7));
    }
    add(p);
  }
  if (!known || ((from >> 4) & 0x07) != bg) {
    std::string p;
    if (trueColor) {
      AppendRgb(p, 48, bg);
    } else {
      AppendNumber(p, 40 + BiosToAnsi(bg));
    }
    add(p);
  }
  if (params.empty()) return {};
  return "\x1b[" + params + "m";
}

std::string CellGlyph(uint8_t code, bool asciiOnly) {
  if (!asciiOnly) return Cp437GlyphUtf8(code);
  if (code < 0x20) return std::string(1, LowStandIns[code]);
  if (code < 0x7F) return std::string(1, static_cast<char>(code));
  if (code == 0x7F) return "^";
  return std::string(1, HighStandIns[code - 0x80]);
}

GlyphTable MakeGlyphTable(const std::string& charset) {
  GlyphTable table;
  if (IsUtf8Charset(charset)) {
    for (int code = 0; code < 256; ++code) table[code] = CellGlyph(static_cast<uint8_t>(code), false);
    return table;
  }
  const iconv_t cd = iconv_open(charset.c_str(), "UTF-32LE");
  for (int code = 0; code < 256; ++code) {
    const std::string standIn = CellGlyph(static_cast<uint8_t>(code), true);
    table[code] = standIn;
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(code));
    if (cd == reinterpret_cast<iconv_t>(-1) || glyph < 0x80) continue;  // ASCII is ASCII everywhere
    uint8_t unit[4] = {static_cast<uint8_t>(glyph), static_cast<uint8_t>(glyph >> 8), static_cast<uint8_t>(glyph >> 16),
                       0};
    char* in = reinterpret_cast<char*>(unit);
    size_t inLeft = sizeof unit;
    char bytes[16];
    char* out = bytes;
    size_t outLeft = sizeof bytes;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) continue;
    const std::string encoded(bytes, static_cast<size_t>(out - bytes));
    // A charset with shift states would need escape bytes; a stand-in is safer.
    bool printable = !encoded.empty();
    for (const char c : encoded) printable = printable && static_cast<uint8_t>(c) >= 0x20 && c != 0x7F;
    if (printable) table[code] = encoded;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

// Every code's ASCII stand-in, made once (a loop rather than a call per
// constant code, which GCC 12 at -O3 misreads as an index past the short
// stand-in table: -Warray-bounds).
static const GlyphTable& AsciiStandIns() {
  static const GlyphTable table = [] {
    GlyphTable t;
    for (int code = 0; code < 256; ++code) t[code] = CellGlyph(static_cast<uint8_t>(code), true);
    return t;
  }();
  return table;
}

void UseLineSet(GlyphTable& table, const std::string& acsc, const std::string& enter, const std::string& leave) {
  if (enter.empty() || leave.empty()) return;
  // Code page 437's lines and shades by the VT100 line-set character that
  // draws them; double lines become single ones, still lines.
  static constexpr struct {
    uint8_t code;
    char vt100;
  } Lines[] = {
      {179, 'x'}, {180, 'u'}, {181, 'u'}, {182, 'u'}, {183, 'k'}, {184, 'k'}, {185, 'u'}, {186, 'x'}, {187, 'k'},
      {188, 'j'}, {189, 'j'}, {190, 'j'}, {191, 'k'}, {192, 'm'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {196, 'q'},
      {197, 'n'}, {198, 't'}, {199, 't'}, {200, 'm'}, {201, 'l'}, {202, 'v'}, {203, 'w'}, {204, 't'}, {205, 'q'},
      {206, 'n'}, {207, 'v'}, {208, 'v'}, {209, 'w'}, {210, 'w'}, {211, 'm'}, {212, 'm'}, {213, 'l'}, {214, 'l'},
      {215, 'n'}, {216, 'n'}, {217, 'j'}, {218, 'l'}, {176, 'h'}, {177, 'a'}, {178, 'a'}, {219, '0'}, {4, '`'},
      {248, 'f'}, {241, 'g'}, {243, 'y'}, {242, 'z'}, {227, '{'}, {156, '}'}, {250, '~'}, {249, '~'}, {7, '~'},
  };
  for (const auto& line : Lines) {
    // Only where the charset has no glyph of its own.
    if (table[line.code] != AsciiStandIns()[line.code]) continue;
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
      const char shown = acsc[i + 1];
      if (acsc[i] != line.vt100 || static_cast<uint8_t>(shown) < 0x20 || static_cast<uint8_t>(shown) >= 0x7F) continue;
      table[line.code] = enter + shown + leave;
      break;
    }
  }
}

bool ShowsAll(const GlyphTable& table, std::string_view cp437) {
  for (const char c : cp437) {
    const auto code = static_cast<uint8_t>(c);
    if (code >= 0x80 && table[code] == AsciiStandIns()[code]) return false;
  }
  return true;
}

std::string RenderFrame(SentFrame& sent, const uint8_t* video, const CursorState& cursor, const FrameOptions& options) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const int at = (row * 80 + column) * 2;
      if (sent.valid && sent.video[at] == video[at] && sent.video[at + 1] == video[at + 1]) continue;
      if (sent.valid && LooksSame(sent.video + at, video + at)) {
        sent.video[at] = video[at];
        sent.video[at + 1] = video[at + 1];
        continue;
      }
      MoveTo(out, sent, column + 1, row + 1);
      const uint8_t code = video[at];
      const uint8_t attr = EffectiveAttr(code, video[at + 1], sent.attr);
      out += AttrChange(sent.attr, attr, options.trueColor);
      sent.attr = attr;
      out += options.glyphs ? (*options.glyphs)[code] : CellGlyph(code, options.asciiOnly);
      sent.video[at] = code;
      sent.video[at + 1] = video[at + 1];
      // With auto-margins off the cursor sticks at the last column; no
      // column tracking is trusted past a glyph of unknown width either way.
      sent.column = column + 1 < 80 ? column + 2 : 0;
    }
  }
  sent.valid = true;
  if (cursor.visible) {
    MoveTo(out, sent, cursor.column, cursor.row);
    if (sent.cursorVisible != 1) out += "\x1b[?25h";
    sent.cursorVisible = 1;
  } else if (sent.cursorVisible != 0) {
    out += "\x1b[?25l";
    sent.cursorVisible = 0;
  }
  return out;
}

}  // namespace host
