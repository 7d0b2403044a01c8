// The game screen: shaded frame and key legend, status values, the field's
// grid, the equation line, the falling component and its highlight.
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/game_state.h"

namespace {

constexpr const char* FrameEdge = "░▒▓█▓▒░▒▓▒░▒▓▒░▒▓▒░▒▓▒░▒▓▒░▒▓▒░▒▓▒░▒▓▒░▒▓▒░▓▒░▓▒▓█▓▒░";
constexpr const char* FrameSide = "░▒▓█                                             █▓▒░";
// Each board column takes five cells: column c has its term in cells 5c - 4 to 5c - 1 and its
// separator in cell 5c. The drawing and erasing code below relies on this layout, and on the width
// of 45 cells.
constexpr const char* GridRow = "    │    │    │    │    │    │    │    │     ";
constexpr const char* BuildGridRow = "    │    │    │    │  = │    │    │    │     ";
constexpr const char* BuildSeparator = "────┴────┴────┴────┴────┴────┴────┴────┴─────";
constexpr const char* FieldBlanks = "                                             ";

// The field: screen columns 20-64, rows 4-22.
void FieldWindow(int textColor) {
  SetWindow(20, 4, 64, 22);
  SetTextColor(textColor);
  SetBackground(0);
}

void FullScreen(int textColor) {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetTextColor(textColor);
  SetBackground(0);
}

void ParkCursor() {
  MoveCursor(1, 1);
  HideCursor();
}

void WriteRedBar(int row) {
  MoveCursor(20, row);
  for (int i = 0; i < 45; ++i) WriteCode(219);
}

// A term whose four cells end before window column e, on line y. A
// positive term shows "+" when plusSign is set.
void WriteTerm(const BoardCell& term, int e, int y, bool plusSign) {
  const int size = std::abs(term.value);
  const std::string digits = std::to_string(size);
  // Three digits would cover the sign's column: the sign moves one left,
  // or -100 and +100 would both read "100".
  const int signColumn = term.kind == CellKind::Number && digits.size() >= 3 ? e - 4 : e - 3;
  if (term.value < 0) {
    WriteAt(signColumn, y, "-");
  } else if (plusSign) {
    WriteAt(signColumn, y, "+");
  }
  if (term.kind == CellKind::Number) {
    WriteAt(e - static_cast<int>(digits.size()), y, digits);
    return;
  }
  // From two digits on the sign moves one cell left. For -12x with e = 5 the minus above went to
  // cell 2; this one goes to cell 1, and "12x" from cell 2 then covers the first.
  if (term.value <= -10) WriteAt(e - 4, y, "-");
  if (term.value >= 10 && plusSign) WriteAt(e - 4, y, "+");
  // A coefficient of 1 is written as a blank, so 1 shows as "x". With three digits the text runs
  // from e - 3 to e, which puts the "x" on the separator.
  WriteAt(size >= 10 ? e - 3 : e - 2, y, (size == 1 ? std::string(" ") : digits) + "x");
}

// The glyph at a 1-based column of a UTF-8 grid string.
std::string GlyphAt(const char* text, int column) {
  const std::string_view all(text);
  size_t pos = 0;
  // Bytes of the form 10xxxxxx continue a character, so they are skipped with it. In GridRow
  // column 5 starts at byte 4 and its line takes three bytes, so column 6 starts at byte 7. A
  // column past the end gives an empty string.
  for (int c = 1; c < column && pos < all.size(); ++c) {
    do {
      ++pos;
    } while (pos < all.size() && (static_cast<unsigned char>(all[pos]) & 0xC0) == 0x80);
  }
  size_t end = pos + 1;
  while (end < all.size() && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80) ++end;
  return std::string(all.substr(pos, end - pos));
}

// Repaints cells of a field line in the current colour, keeping the
// characters shown there.
void RepaintCells(int fromColumn, int toColumn, int y) {
  for (int x = fromColumn; x <= toColumn; ++x) {
    // The character is read at screen coordinates but written at window coordinates; 19 and 3 are
    // the offsets of the window at column 20, row 4. FieldWindow must therefore be set before the
    // call.
    const uint8_t code = ScreenChar(x + 19, y + 3);
    MoveCursor(x, y);
    WriteCode(code);
  }
}

}  // namespace

void DrawFrameEdge(int row) {
  MoveCursor(16, row);
  WriteText(FrameEdge);
}

void DrawFrameSide(int row) {
  MoveCursor(16, row);
  WriteText(FrameSide);
}

void DrawPlayfield() {
  FullScreen(1);
  DrawFrameEdge(3);
  for (int row = 4; row <= 22; ++row) DrawFrameSide(row);
  DrawFrameEdge(23);
  struct LegendPart {
    int color;
    int code;  // a code page 437 character, or 0 for the text
    const char* text;
  };
  static constexpr LegendPart Legend[] = {
      {11, 27, ""},        {3, 0, ":links   "}, {11, 26, ""},           {3, 0, ":rechts     "}, {11, 24, ""},
      {3, 0, ":groter  "}, {11, 25, ""},        {3, 0, ":kleiner    "}, {11, 0, " E"},          {3, 0, "nd:snel   "},
      {11, 0, " P"},       {3, 0, "age "},      {11, 0, "D"},           {3, 0, "own:+/-"},
  };
  MoveCursor(7, 25);
  for (const LegendPart& part : Legend) {
    SetTextColor(part.color);
    if (part.code != 0) {
      WriteCode(static_cast<uint8_t>(part.code));
    } else {
      WriteText(part.text);
    }
  }
  SetTextColor(1);
}

void WriteScoreAt(int16_t score, int color) {
  FullScreen(color);
  // Column 10 follows directly on the seven characters of "Score: ", which start at column 3.
  MoveCursor(10, 1);
  WriteNumber(score);
  ParkCursor();
}

void ShowStatusLine(int16_t score, int16_t level, int16_t redLines, int16_t equationsDone) {
  struct StatusValue {
    int column, row, labelColor, valueColor;
    const char* label;
    int value;
  };
  const StatusValue values[] = {
      {3, 1, 14, 15, "Score: ", score},
      {72, 1, 3, 11, "Niv.: ", level},
      {72, 3, 4, 12, "Rood: ", redLines},
      {38, 1, 2, 10, "Nog: ", 4 - equationsDone},  // 3, 2, 1 in a level
  };
  // The positions above are screen coordinates, so a field window left by an earlier call has to
  // go first.
  FullScreen(14);
  for (const StatusValue& v : values) {
    SetTextColor(v.labelColor);
    WriteAt(v.column, v.row, v.label);
    SetTextColor(v.valueColor);
    WriteNumber(v.value);
  }
  ParkCursor();
}

// Draws two screen lines for each board row; the last row is the build row, with the "=" and the
// closing separator.
void DrawFieldGrid(int16_t fieldRows, int16_t redLines) {
  FullScreen(8);
  for (int i = 1; i <= fieldRows; ++i) {
    if (i < fieldRows) {
      WriteAt(20, 2 * i + 2, GridRow);
      WriteAt(20, 2 * i + 3, GridRow);
      continue;
    }
    WriteAt(20, 2 * i + 2, BuildGridRow);
    WriteAt(20, 2 * i + 3, BuildSeparator);
    SetTextColor(15);
    WriteAt(42, 2 * i + 2, "=");
    SetTextColor(8);
    // Clears the line beneath the equation line. With 9 rows that would be screen row 23, the
    // lower frame edge, hence the condition.
    if (fieldRows < 9) WriteAt(20, 2 * i + 5, FieldBlanks);
  }
  if (redLines > 0) {
    SetTextColor(4);
    // One bar per call, for the newest red line: row 21 for the first, row 19 for the second.
    WriteRedBar(23 - 2 * redLines);
  }
  ParkCursor();
}

// Draws the equation below the build row and mirrors it into board row fieldRows + 1. The two
// belong together, since HighlightPickedTerm later goes by the cell kinds stored here. As
// fieldRows is at most 9, the mirrored row stays within the board's 10.
void ShowGameEquation(int16_t fieldRows, const Equation& equation, Board& board) {
  if (Zakreken().GameEscape) return;
  // Two columns wider than the field, so that a full line never wraps.
  SetWindow(20, 4, 66, 22);
  SetTextColor(15);
  SetBackground(0);
  // The line just below the build row's separator: 19 for 9 rows, the last line of the field.
  const int y = 2 * fieldRows + 1;
  WriteAt(1, y, FieldBlanks);
  WriteAt(20, y, "   = ");
  board[EqualsColumn][fieldRows] = {EmptyValue, CellKind::EqualsBlock};
  bool sideHasTerm = false;
  for (int d = 1; d <= 8; ++d) {
    // The first term of each side shows no plus, so the right side starts afresh: 3x + 2 = x + 8.
    if (d == 5) sideHasTerm = false;
    const BoardCell& term = equation.slot[d];
    if (term.kind == CellKind::Empty) continue;
    // Slots 5-8 stand one column further on, past the "=": slot 5 ends before cell 30, where
    // column 6 has its separator.
    WriteTerm(term, d <= 4 ? 5 * d : 5 * d + 5, y, sideHasTerm);
    sideHasTerm = true;
  }
  BoardCell* row = nullptr;
  for (int c = 1; c <= BoardColumns; ++c) {
    row = &board[c][fieldRows + 1];
    if (c == EqualsColumn) {
      *row = {EmptyValue, CellKind::EquationGap};
      continue;
    }
    // Adding 3 to the kind below turns Number into EquationNumber and XTerm into EquationXTerm, so
    // the numbering of CellKind must keep that distance.
    const BoardCell& slot = equation.slot[c < EqualsColumn ? c : c - 1];
    *row = slot.kind == CellKind::Empty ? BoardCell{slot.value, CellKind::EquationGap}
                                        : BoardCell{slot.value, static_cast<int16_t>(slot.kind + 3)};
  }
  ParkCursor();
}

void DrawComponent(const BoardCell& term, int column, int line, Board& board) {
  board[column][(line + 1) / 2] = term;
  FieldWindow(15);
  const int x = 5 * column;
  WriteAt(x - 4, line, "    ");
  WriteTerm(term, x, line, true);
  ParkCursor();
}

void BlankComponentCells(int column, int line) {
  FieldWindow(15);
  WriteAt(5 * column - 4, line, "    ");
  ParkCursor();
}

// Numbers need no such care: without an "x", three digits and a sign fit the four cells.
bool CoversSeparator(const BoardCell& term) { return term.kind == CellKind::XTerm && std::abs(term.value) >= 100; }

void RestoreSeparator(int column, int line, int16_t fieldRows) {
  const int row = (line + 1) / 2;
  if (line < 1 || row > fieldRows) return;  // below the grid: the equation's lines
  // Rows above the build row look the same on both lines. In the build row the odd line is the
  // upper one, with the "=", and the even line is the separator.
  const char* grid = row < fieldRows ? GridRow : line % 2 == 1 ? BuildGridRow : BuildSeparator;
  FieldWindow(8);
  WriteAt(5 * column, line, GlyphAt(grid, 5 * column));
  ParkCursor();
}

void EraseComponent(int column, int line, Board& board) {
  BoardCell& cell = board[column][(line + 1) / 2];
  // Must be read before the cell is emptied, as the term's size is known from the board alone.
  const bool wide = CoversSeparator(cell);
  cell = EmptyCell;
  BlankComponentCells(column, line);
  if (wide) RestoreSeparator(column, line, Zakreken().FieldRows);
}

void HighlightPickedTerm(int n, int slot, int16_t fieldRows) {
  // Works by reading the screen back, which some displays cannot.
  if (Zakreken().NoScreenReadback) return;
  FieldWindow(15);
  const int y = 2 * fieldRows + 1;
  // Repainting the whole line first removes the highlight of the term picked before.
  RepaintCells(1, 44, y);
  // At the first pick the line two below may still show a highlight from the previous equation;
  // the cell kind tells whether an equation stands there. Testing fieldRows < 9 first keeps the
  // row index within the board.
  if (n == 1 && fieldRows < 9 && Zakreken().GameBoard[EqualsColumn][fieldRows + 2].kind == CellKind::EquationGap) {
    RepaintCells(1, 44, y + 2);
  }
  SetTextColor(11);
  // Slot 4 starts at cell 16 and slot 5 at cell 26, leaving out the "=" column between them.
  const int from = slot <= 4 ? 5 * slot - 4 : 5 * slot + 1;
  RepaintCells(from, from + 3, y);
  ParkCursor();
}
