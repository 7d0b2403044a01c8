// The exercise screen: title box, work window, feedback panel and status
// box; equations drawn on work-window rows; the four feedback sounds.
//
// Screen layout (absolute columns/rows, 1-based):
//   title box      30-50, 1-3    yellow on blue, double frame
//   work window     3-40, 5-21   yellow on blue, double frame; window column 1
//                                is screen column 3, window row 1 screen row 5
//   feedback panel 43-80, 5-21   yellow on blue (or on red), double frame
//   status box     14-67, 23-25  (exercise 4: 11-70, 23-25)
// All equation columns below are work-window columns. Routines that end with
// ParkCursor leave the whole screen selected in black on black, so callers
// select their window again before the next write.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "equation/equation.h"
#include "console/placed_text.h"
#include "console/toolkit.h"

struct ScreenArea {
  int x1, y1, x2, y2;
};
constexpr ScreenArea TitleBoxArea{30, 1, 50, 3};
constexpr ScreenArea WorkWindow{3, 5, 40, 21};
constexpr ScreenArea FeedbackPanel{43, 5, 80, 21};
constexpr ScreenArea StatusBoxArea{14, 23, 67, 25};
constexpr ScreenArea WideStatusBoxArea{11, 23, 70, 25};

// Selects the area as text window with the given colours (no clearing).
void SelectArea(const ScreenArea& area, int textColor, int background);
// Selects the work window, blue background, the given text colour.
void SelectWorkWindow(int textColor = ColorYellow);
// Selects the work window in yellow on blue, clears it and frames it.
void OpenWorkWindow();
// Clears the feedback panel with a yellow frame on the background, then
// leaves the text colour at textColor for the panel's text.
void OpenFeedbackPanel(int textColor, int background);

// What a panel text may name: {t} the typed text (or the panel's value),
// {a} and {x} in plain decimal, {p} their product.
struct PanelValues {
  std::string_view typed;
  int a = 0, x = 0;
};
std::string FillPanelText(std::string_view text, const PanelValues& values);
// Writes a panel's lines with the values filled in.
void WritePanelLines(std::span<const PlacedLine> lines, const PanelValues& values = {});

// Whole screen, black on black, character 219 at (1, 1), cursor at (1, 1).
void ParkCursor();

// The feedback sounds; silent without SoundOn, but their waits always run.
void PlayGoodSound();          // 200 Hz 76 ms, then 260..800 Hz rising
void PlayWrongSound();         // 700 Hz 76 ms, then 640..100 Hz falling
void PlayHintSound();          // 480..300 Hz falling
void PlayZeroDivisionSound();  // 900 Hz 220 ms, then 740..200 Hz falling

// The status line at screen (16, 24) in the framed status box; ends parked.
void ShowStatusMessage(std::string_view text);
// Whole screen black, then the framed title box with the text at (31, 2);
// ends parked.
void ShowTitleBox(std::string_view text);
// 36 blanks from column 2 on each work-window row first..last; leaves the
// work window selected in yellow on blue.
void ClearWorkRows(int first, int last);

// Slots 3..6 of an equation on a work-window row, "=" at column 18: left
// terms end at columns 9 and 14, right ones at 24 and 29, signs at 6, 11, 21
// and 26. A side's first term shows only a minus sign; x-terms of ±1 show
// as x or -x. Does nothing while EscPressed is set; ends parked.
void DrawEquation(int color, int row, const Equation& e);
// In yellow, left terms ending at 5 and 10, and "+ ?" places with the "?" at
// columns 14 and 34 (for ReadNumberBothSides at column 14).
void DrawEquationWithNumberSlot(int row, const Equation& e);
// In yellow, left base columns 5 and 10, numbers one column further left,
// and places "+ ?" / "+ ?x" with the "?" at 13 and 33 (for ReadXTermBothSides
// at column 13).
void DrawEquationWithXTermSlot(int row, const Equation& e);

// "ax = p" (p = a·x) in yellow in the current window: x at column c - 3, the
// coefficient ending at c - 4 (1 as a blank, -1 as "-"), "=" at c + 1 and p
// ending at c + 6. The cursor stays behind the coefficient.
void DrawReducedEquation(int column, int row, int16_t coefficient, int16_t solution);
// ax = p as two fractions on rows row-1..row+1 with "?" under both bars at
// column - 4 and column + 5 (for ReadDivisorBothSides at column - 4).
void DrawDivisionPrompt(int column, int row, int16_t coefficient, int16_t solution);
// The same in the work window with the coefficient as divisor in light red
// (one column further left when negative); ends parked.
void DrawDivisionAnswer(int column, int row, int16_t coefficient, int16_t solution);

// The division's rows row-1 and row (ax and p over their bars, "=" between)
// after blanking rows row-1..row+1, in yellow in the current window.
// rightShift moves the right half left: 0 for DrawDivisionPrompt's layout,
// 1 for exercise 1's narrower one ("=" at column, the "?" 8 columns apart).
void DrawDivisionRows(int column, int row, int16_t coefficient, int16_t solution, int rightShift);
// The divisor a in light red under both bars on row + 1, one column further
// left when negative.
void WriteDivisors(int column, int row, int16_t coefficient, int rightShift);

// Writes the coefficient of x ending at column end (the x itself stands at
// end + 1): 1 as a blank, -1 as "-", others in full.
void WriteCoefficientBeforeX(int end, int row, int16_t coefficient);
// Writes n blanks at (column, row) of the current window.
void WriteBlanks(int column, int row, int count);
