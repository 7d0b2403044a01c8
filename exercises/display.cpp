/*
 * Draws the exercise screens: equations and divisions in the work window, messages in the panels,
 * and the sounds that go with answers. An area is selected first, then text is placed relative to
 * it. Drawing that ends by parking the cursor leaves the full screen selected in black on black,
 * so whatever draws next has to select its own area and colours. Some of the division drawing
 * relies on the window its caller selected.
 */
#include "exercises/display.h"

#include <cstdlib>
#include <string>

#include "console/toolkit.h"

void SelectArea(const ScreenArea& area, int textColor, int background) {
  SetWindow(area.x1, area.y1, area.x2, area.y2);
  SetTextColor(textColor);
  SetBackground(background);
}

void SelectWorkWindow(int textColor) { SelectArea(WorkWindow, textColor, ColorBlue); }

void OpenWorkWindow() {
  SelectWorkWindow();
  ClearWindow();
  DrawDoubleFrame(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, WorkWindow.y2);
}

// Clearing and framing happen in yellow; textColor is set last and applies to what is written
// afterwards.
void OpenFeedbackPanel(int textColor, int background) {
  SelectArea(FeedbackPanel, ColorYellow, background);
  ClearWindow();
  DrawDoubleFrame(FeedbackPanel.x1, FeedbackPanel.y1, FeedbackPanel.x2, FeedbackPanel.y2);
  SetTextColor(textColor);
}

// With a = 6 and x = -2, "{a}x = {p}" becomes "6x = -12". Another single character between braces
// is dropped along with them, while a brace that does not fit the three-character form is copied.
// Inserted text is not searched for further marks.
std::string FillPanelText(std::string_view text, const PanelValues& values) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      switch (text[i + 1]) {
        case 't':
          out += values.typed;
          break;
        case 'a':
          out += std::to_string(values.a);
          break;
        case 'x':
          out += std::to_string(values.x);
          break;
        case 'p':
          out += std::to_string(values.a * values.x);
          break;
      }
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void WritePanelLines(std::span<const PlacedLine> lines, const PanelValues& values) {
  DrawPlacedLines(lines, [&](std::string_view text) { return FillPanelText(text, values); });
}

// Overwrites the cell at (1, 1) and leaves its window and colours in force, so text written next
// without a new selection would be black on black.
void ParkCursor() {
  SelectArea({1, 1, ScreenColumns, ScreenRows}, ColorBlack, ColorBlack);
  MoveCursor(1, 1);
  WriteCode(219);
  MoveCursor(1, 1);
}

namespace {

// A tone that sounds only with SoundOn; its wait always runs.
void ToneFor(int frequencyHz, int ms) {
  Tone(frequencyHz);
  CalibratedDelay(ms);
}

// Ten steps of 10 ms from start, each step apart.
void Glide(int startHz, int stepHz) {
  for (int i = 1; i <= 10; ++i) ToneFor(startHz + stepHz * i, 10);
  NoSound();
}

}  // namespace

// Holds 200 Hz, then climbs from 260 to 800 Hz; Glide's NoSound ends the whole sequence.
void PlayGoodSound() {
  ToneFor(200, 76);
  Glide(200, 60);
}

void PlayWrongSound() {
  ToneFor(700, 76);
  Glide(700, -60);
}

void PlayHintSound() { Glide(500, -20); }

void PlayZeroDivisionSound() {
  ToneFor(900, 220);
  Glide(800, -60);
}

void ShowStatusMessage(std::string_view text) {
  OpenFramedWindow(StatusBoxArea.x1, StatusBoxArea.y1, StatusBoxArea.x2, StatusBoxArea.y2, ColorYellow, ColorBlue);
  WriteAt(3, 2, text);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(1, 1);
  ParkCursor();
}

void ShowTitleBox(std::string_view text) {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorBlack, ColorBlack);
  OpenFramedWindow(TitleBoxArea.x1, TitleBoxArea.y1, TitleBoxArea.x2, TitleBoxArea.y2, ColorYellow, ColorBlue);
  WriteAt(2, 2, text);
  ParkCursor();
}

void WriteBlanks(int column, int row, int count) {
  MoveCursor(column, row);
  for (int i = 0; i < count; ++i) WriteCode(' ');
}

void ClearWorkRows(int first, int last) {
  SelectWorkWindow();
  for (int row = first; row <= last; ++row) WriteBlanks(2, row, 36);
}

// The text ends at column end, whatever its length: -12 with end 10 starts at column 8. A
// coefficient of 1 writes a blank, which also wipes a character left there.
void WriteCoefficientBeforeX(int end, int row, int16_t coefficient) {
  const std::string text = coefficient == 1 ? " " : coefficient == -1 ? "-" : std::to_string(coefficient);
  WriteAt(end - static_cast<int>(text.size()) + 1, row, text);
}

namespace {

// Where one drawing variant puts the terms of slots 3..6.
struct EquationLayout {
  int baseColumn[4];  // B of slots 3, 4, 5, 6
  int numberShift;    // columns a Number stands left of its usual place
};

constexpr EquationLayout PlainLayout{{10, 15, 25, 30}, 0};
constexpr EquationLayout NumberSlotLayout{{6, 11, 25, 30}, 0};
// The left terms stand five columns further left than in PlainLayout, which makes room for the "+
// ?" at column 11.
constexpr EquationLayout XTermSlotLayout{{5, 10, 25, 30}, 1};

// With base column B the sign goes to B - 4, a number ends at B - 1, and an x-term has its last
// digit at B - 2 and its x at B - 1. In PlainLayout, -2 in slot 4 puts "-" at column 11 and "2" at
// 14. Columns line up for magnitudes up to 99.
void DrawTerms(int row, const Equation& e, const EquationLayout& layout) {
  bool termDrawn[2] = {false, false};  // left side, right side
  for (int s = 3; s <= 6; ++s) {
    const Term& t = e.slot[s];
    if (t.kind == Empty) continue;
    const int b = layout.baseColumn[s - 3];
    bool& sideDrawn = termDrawn[s >= 5 ? 1 : 0];
    if (t.value < 0) {
      WriteAt(b - 4, row, "-");
    } else if (sideDrawn) {
      WriteAt(b - 4, row, "+");
    }
    const int magnitude = std::abs(t.value);
    const int wide = magnitude >= 10 ? 1 : 0;
    if (t.kind == Number) {
      MoveCursor(b - 1 - wide - layout.numberShift, row);
      WriteNumber(magnitude);
    } else if (t.kind == XTerm) {
      MoveCursor(b - 2 - wide, row);
      WriteNumber(magnitude);
      WriteText("x");
      // The 1 is written and then blanked, so the x keeps its column.
      if (magnitude == 1) WriteAt(b - 2, row, " ");
    }
    sideDrawn = true;
  }
}

void DrawEquationRow(int color, int row, const Equation& e, const EquationLayout& layout, std::string_view leftPlace,
                     int leftPlaceColumn, std::string_view rightPlace, int rightPlaceColumn) {
  // After an Esc that was not an allowed key nothing more is drawn, until the next key read clears
  // the flag.
  if (Console().EscPressed) return;
  SelectWorkWindow(color);
  WriteBlanks(2, row, 27);
  WriteAt(15, row, "   = ");
  if (!leftPlace.empty()) WriteAt(leftPlaceColumn, row, leftPlace);
  if (!rightPlace.empty()) WriteAt(rightPlaceColumn, row, rightPlace);
  // Terms come after the blanks and the placeholders, since either would overwrite them.
  DrawTerms(row, e, layout);
  MoveCursor(1, 1);
  ParkCursor();
}

}  // namespace

void DrawEquation(int color, int row, const Equation& e) { DrawEquationRow(color, row, e, PlainLayout, {}, 0, {}, 0); }

void DrawEquationWithNumberSlot(int row, const Equation& e) {
  DrawEquationRow(ColorYellow, row, e, NumberSlotLayout, "+ ?", 12, "+ ?", 32);
}

void DrawEquationWithXTermSlot(int row, const Equation& e) {
  DrawEquationRow(ColorYellow, row, e, XTermSlotLayout, "+ ?  ", 11, "+ ?x  ", 31);
}

// Draws in the current window and background. The extra blank puts a single positive digit under
// the last digit of a longer number: with column 20, 6 stands at 26 and 12 at 25 and 26.
void DrawReducedEquation(int column, int row, int16_t coefficient, int16_t solution) {
  SetTextColor(ColorYellow);
  WriteBlanks(column - 6, row, 21);
  const int p = coefficient * solution;
  WriteAt(column, row, p > 0 && p < 10 ? " =    " : " =   ");
  WriteNumber(p);
  WriteAt(column - 3, row, "x");
  WriteCoefficientBeforeX(column - 4, row, coefficient);
}

// Draws the products and the fraction bars and leaves row + 1 blank for the divisors, so those
// must be written afterwards. A negative p starts one column earlier, which keeps the digits of 12
// and -12 in the same columns. The rightShift moves the "=" and all to its right leftwards.
void DrawDivisionRows(int column, int row, int16_t coefficient, int16_t solution, int rightShift) {
  SetTextColor(ColorYellow);
  for (int r = row - 1; r <= row + 1; ++r) WriteBlanks(column - 6, r, 21);
  const int p = coefficient * solution;
  WriteAt(column - rightShift, row - 1, p > 0 ? "     " : "    ");
  WriteNumber(p);
  WriteAt(column - 3, row - 1, "x");
  WriteCoefficientBeforeX(column - 4, row - 1, coefficient);
  WriteAt(column - rightShift, row, " =");
  WriteAt(column - 5, row, "───");
  WriteAt(column + 3 - rightShift, row, " ───");
}

void WriteDivisors(int column, int row, int16_t coefficient, int rightShift) {
  SetTextColor(ColorLightRed);
  // A minus sign takes one column, so -6 starts one further left and its 6 stands where a positive
  // 6 would.
  const int shift = coefficient > 0 ? 0 : 1;
  MoveCursor(column - 4 - shift, row + 1);
  WriteNumber(coefficient);
  MoveCursor(column + 5 - rightShift - shift, row + 1);
  WriteNumber(coefficient);
}

// The question marks stand in the cells where DrawDivisionAnswer later puts the first digits of
// the divisors. The caller must have selected the work window.
void DrawDivisionPrompt(int column, int row, int16_t coefficient, int16_t solution) {
  DrawDivisionRows(column, row, coefficient, solution, 0);
  WriteAt(column - 4, row + 1, "?");
  WriteAt(column + 5, row + 1, "?");
}

void DrawDivisionAnswer(int column, int row, int16_t coefficient, int16_t solution) {
  SelectWorkWindow();
  DrawDivisionRows(column, row, coefficient, solution, 0);
  WriteDivisors(column, row, coefficient, 0);
  ParkCursor();
}
