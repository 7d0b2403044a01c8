// Exercise 4's equation line that the pupil rearranges by hand: choose a
// term with the arrow keys, walk it along the line and, when it passes the
// equals sign, change its sign. Also exercise 4's panels and status line,
// which the choosing and moving loops share with the rest of the exercise.
//
// Movable layout of an Equation:
//   1..5   the line in reading order: four terms and one EqualsSign slot;
//          everything left of the EqualsSign is the left-hand side
//   6      value = the solution (written, not read)
//   7      value = 3, where the equals sign started (written, not read)
//   9      value = the solution, read by the last step of the exercise
//   8, 10  (100, Empty)
#pragma once
#include <array>
#include <string_view>

#include "exercises/display.h"
#include "equation/equation.h"
#include "exercises/scoring.h"

constexpr int LinePositions = 5;
constexpr int MaxWrongMoves = 6;  // wrong moves beyond this cost no more cells

enum class Highlight { None, Choosing, Moving };
enum class Direction { Left, Right };

// The rearranging of one equation, owned by the exercise run.
struct Rearranging {
  Equation equation;
  int selected = 3;  // position 1..5
  int WrongMoveCount = 0;
  ExerciseProgress& progress;
  BarTally& tally;
};

// x, a, b, c drawn and accepted as GenerateEquation does; each side in random
// order, the EqualsSign in slot 3. Seeds from the clock first.
void GenerateMovableEquation(int range, Equation& e);
// The same from the generator's current state, without seeding.
void PickMovableEquation(int range, Equation& e);

// The five six-character cells of a position, as drawn.
std::array<char, 7> MovableCellText(const Term& term, int position);

// Draws the line at work-window (column, row) in yellow, keeps the characters
// of the work area in ScreenCopy, then recolours the sign and digits of the
// selected position: blue on light grey when choosing, black on cyan when
// moving. Draws nothing while EscPressed is set.
void DrawMovableEquation(int column, int row, Highlight mode, int selected, const Equation& e);

// The choosing loop: from the equals sign until Enter on a Number left of it
// or an XTerm right of it. Other choices are wrong moves. Returns with
// EscPressed set on Esc.
void ChooseTerm(Rearranging& r);
// The moving loop for the chosen term, until Enter; crossing the equals sign
// runs the sign-change dialogue.
void MoveTerm(Rearranging& r);
// At the equals sign: the pupil changes the term's sign (Page Down, "+",
// "-") and confirms; after two failures the program changes it itself.
void SignChangeDialogue(Rearranging& r, Direction direction, int selected, Term& term);

// Slots 1 and 2 XTerms, slots 4 and 5 Numbers.
bool TermsSorted(const Equation& e);
// No EqualsSign in slots 1..position, or in position..5.
bool IsOnLeftSide(const Equation& e, int position);
bool IsOnRightSide(const Equation& e, int position);
int EqualsPosition(const Equation& e);

// Exercise 4's bar while the rearranging runs: right (fewer than six wrong
// moves) adds 6 - WrongMoveCount light blue cells; a wrong move, already
// counted, adds one red cell while WrongMoveCount is at most six.
void RecordRearrangingAttempt(Rearranging& r, bool right);

// --- Exercise 4's panels and status line.
enum class PanelSound { None, Hint, Good, GoodBelowFullMarks, Wrong };
struct Exercise4Panel {
  int textColor, background;
  PanelSound sound;
  std::array<PlacedLine, 7> lines;  // unused lines have row 0
};

// Sound, then the panel cleared in its colours and framed, its lines;
// ends with HideCursor.
void ShowExercise4Panel(const Exercise4Panel& panel, const ExerciseProgress& progress);
// The status line in the wide box (columns 11-70, rows 23-25), text at (3, 2);
// leaves the whole screen selected and the cursor hidden.
void ShowWideStatusMessage(std::string_view text);
void WaitForEnterKey();
