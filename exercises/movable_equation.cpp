/*
 * Builds an equation with an x-term and a number on each side, and lets the pupil rearrange it on
 * screen one term at a time. ChooseTerm settles which term is selected, MoveTerm swaps it with its
 * neighbours, and SignChangeDialogue steps in when that neighbour is the equals sign. They share a
 * Rearranging record with the equation, the selection and the count of wrong moves, which decides
 * the credit. Esc is passed on through Console().EscPressed, so callers must test it after each
 * call that reads a key. The panels and status line here also serve the typed steps.
 */
#include "exercises/movable_equation.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "exercises/display.h"
#include "exercises/entry.h"
#include "exercises/exercises.h"
#include "exercises/mistakes.h"
#include "platform/learning_events.h"
#include "console/toolkit.h"

namespace {

// Read from the same table row as the scoring in exercise 4, so the bar and the panel sounds agree
// on what full marks are.
constexpr int FullMarks = ExerciseOf(4).fullMarks;
// The line being rearranged: work-window column 3, row 5 (screen row 9), and
// the dialogue's row under it.
constexpr int LineColumn = 3;
constexpr int LineRow = 5;
constexpr int DialogueRow = 7;
// Window rows count from 1, hence the - 1. Recolour needs screen coordinates, while the drawing
// calls use rows of the work window.
constexpr int LineScreenRow = WorkWindow.y1 + LineRow - 1;
// The part of the work window that each drawing of the line keeps.
constexpr ScreenArea CapturedArea{3, 5, 40, 11};

// Six characters per position: a prefix, then |value| unless hidden, then x
// for an x-term. The first position carries no "+".
struct CellForm {
  int16_t kind;
  // Both bounds belong to the range.
  int low, high;
  std::string_view first, later;
  // False for the x-terms with coefficient 1 or -1, which are written as x and - x without a
  // digit.
  bool digits;
};
// Each prefix is cut so that prefix, digits and x fill six characters: 12x in a later position is
// "  +" + "12" + "x", and a 7 in the first is five blanks and "7". Zero has no entry and leaves
// its cell blank. Numbers of three digits and x-terms with three-digit coefficients no longer fit
// and are cut off at the right.
constexpr CellForm CellForms[] = {
    {Number, 1, 9, "     ", "   + ", true},   {Number, 10, INT16_MAX, "    ", "  + ", true},
    {Number, -9, -1, "   - ", "   - ", true}, {Number, INT16_MIN, -10, "  - ", "  - ", true},
    {XTerm, 1, 1, "     ", "   + ", false},   {XTerm, -1, -1, "   - ", "   - ", false},
    {XTerm, 2, 9, "    ", "  + ", true},      {XTerm, 10, INT16_MAX, "   ", "  +", true},
    {XTerm, -9, -2, "  - ", "  - ", true},    {XTerm, INT16_MIN, -10, "  -", "  -", true},
};

constexpr std::string_view ChoosingStatus = "  Kies met [←] of [→] en druk op [Enter]  (F1=theorie)";
constexpr std::string_view MovingStatus = " Verplaats met [←] of [→] en druk op [Enter] (F1=theorie)";
constexpr std::string_view WrongChoiceStatus = "                    Druk op [Enter]             ";
constexpr std::string_view SignStatusLeft = "    Druk op [Page Down] en daarna op [Enter] of [←]";
constexpr std::string_view SignStatusRight = "    Druk op [Page Down] en daarna op [Enter] of [→]";
constexpr std::string_view SignFailureStatus = "                Druk op [Enter]";

const Exercise4Panel ChoosingPrompt{ColorYellow,
                                    ColorBlue,
                                    PanelSound::None,
                                    {{{5, 5, "Kies de term die je wilt gaan"}, {5, 6, "verplaatsen.              "}}}};
const Exercise4Panel MovingPrompt{ColorYellow,
                                  ColorBlue,
                                  PanelSound::None,
                                  {{{5, 5, "Verplaats de gekozen term.   "},
                                    {5, 7, "Druk op [Enter] als je denkt"},
                                    {5, 8, "dat de term op de goede plaats"},
                                    {5, 9, "staat."}}}};
const Exercise4Panel EqualsNotMovable{
    ColorLightRed, ColorBlue, PanelSound::Hint, {{{7, 5, "Het \"=teken\" kun je niet "}, {7, 6, "verplaatsen!  "}}}};
const Exercise4Panel KeepNumberRight{ColorYellow,
                                     ColorRed,
                                     PanelSound::Hint,
                                     {{{4, 5, "Dit getal kun je beter niet  "},
                                       {4, 6, "verplaatsen!"},
                                       {4, 8, "Denk eraan dat je de vergelijking"},
                                       {4, 9, "vereenvoudigd door de getallen"},
                                       {4, 10, "naar het rechterlid te brengen"},
                                       {4, 11, "en de x-termen naar het linkerlid."}}}};
const Exercise4Panel KeepXTermLeft{ColorYellow,
                                   ColorRed,
                                   PanelSound::Hint,
                                   {{{4, 5, "Deze x-term kun je beter niet  "},
                                     {4, 6, "verplaatsen!"},
                                     {4, 8, "Denk eraan dat je de vergelijking"},
                                     {4, 9, "vereenvoudigd door de x-termen "},
                                     {4, 10, "naar het linkerlid te brengen"},
                                     {4, 11, "en de getallen naar het "},
                                     {4, 12, "rechterlid."}}}};
const Exercise4Panel SignChangeRequest{ColorYellow,
                                       ColorBlue,
                                       PanelSound::None,
                                       {{{5, 5, "Je verplaatst de term naar de "},
                                         {5, 6, "andere kant."},
                                         {5, 8, "Verander daarom het teken met"},
                                         {5, 9, "de [Page Down] toets."},
                                         {5, 11, "Als je het teken veranderd"},
                                         {5, 12, "hebt, dan druk je op [Enter]."}}}};
const Exercise4Panel ForgotSignChange{ColorYellow,
                                      ColorRed,
                                      PanelSound::Hint,
                                      {{{5, 5, "Vergeet niet het teken te     "},
                                        {5, 6, "veranderen! "},
                                        {5, 8, "Dit moet je doen om de ver-"},
                                        {5, 9, "gelijking gelijkwaardig te"},
                                        {5, 10, "houden."}}}};
const Exercise4Panel SignChangeFailed{ColorYellow,
                                      ColorRed,
                                      PanelSound::Hint,
                                      {{{5, 4, "Jammer dat het je niet gelukt"},
                                        {5, 5, "is het teken te veranderen!"},
                                        {5, 7, "Als je dit niet doet, dan "},
                                        {5, 8, "is de nieuwe vergelijking "},
                                        {5, 9, "niet meer gelijkwaardig. "},
                                        {5, 11, "Voorbeeld:   2 + 3 = 5 "},
                                        {5, 12, "             2 = -3 + 5"}}}};

void CaptureWorkArea() {
  // Has to run after the line is drawn and before Recolour, which clears cells and takes their
  // characters from this copy. The first index is the column.
  for (int column = CapturedArea.x1; column <= CapturedArea.x2; ++column) {
    for (int row = CapturedArea.y1; row <= CapturedArea.y2; ++row)
      Console().ScreenCopy[column][row] = ScreenChar(column, row);
  }
}

// New colours for screen cells x1..x2 of a row: the cells are cleared in them
// and their characters written back from ScreenCopy.
void Recolour(int x1, int x2, int row, int textColor, int background) {
  // The row must lie inside CapturedArea and must not have changed since the last capture, or
  // outdated characters come back.
  OpenWindow(x1, row, x2, row, textColor, background);
  RestoreScreenChars(x1, row, x2, row);
}

// Enter and F1 everywhere; the arrows only where the selection can go.
KeySet PositionKeys(int position) {
  KeySet keys = Keys({KeyEnter, KeyF1});
  // MoveTerm uses the slot beside the selected one without a bounds check; leaving out the arrow
  // at either end of the line is what keeps that index on it.
  if (position > 1) keys.set(KeyLeft);
  if (position < LinePositions) keys.set(KeyRight);
  return keys;
}

void DrawLine(Highlight mode, const Rearranging& r) {
  DrawMovableEquation(LineColumn, LineRow, mode, r.selected, r.equation);
  HideCursor();
}

// A wrong move counts against the equation; kind names its panel for
// whoever listens, with the term it was made with.
void RecordWrongMove(Rearranging& r, MistakeKind kind) {
  // Counted before recording, because RecordRearrangingAttempt expects a count that includes this
  // move: the sixth wrong move still passes on a cell, the seventh passes on 0.
  ++r.WrongMoveCount;
  RecordRearrangingAttempt(r, false);
  if (!LearningHeard()) return;
  // During a sign change r.selected still points to the old position, so this is the cell as it
  // stood before crossing. Its sign is the one the pupil failed to change.
  const std::array<char, 7> cell = MovableCellText(r.equation.slot[r.selected], r.selected);
  // Six characters, without the terminating zero in the seventh; the loop below drops the leading
  // blanks.
  std::string_view term(cell.data(), 6);
  while (!term.empty() && term.front() == ' ') term.remove_prefix(1);
  TellLearning({.kind = LearningEventKind::StepJudged,
                .exercise = 4,
                .step = MoveStepNumber,
                .attempt = r.WrongMoveCount,
                .typed = term,
                .mistake = kind,
                .bar = r.tally.BarPosition,
                .score = r.progress.Score});
}

// The panel a wrong choice gets, or none when the term may be moved.
const Exercise4Panel* WrongChoice(const Equation& e, int position) {
  // The address returned does double duty: ChooseTerm shows the panel and also compares the
  // address to find the mistake kind. A new panel here needs a new case there.
  const Term& t = e.slot[position];
  if (t.kind == EqualsSign) return &EqualsNotMovable;
  if (t.kind == Number && IsOnRightSide(e, position)) return &KeepNumberRight;
  if (t.kind == XTerm && IsOnLeftSide(e, position)) return &KeepXTermLeft;
  return nullptr;
}

void ShowChoosingPrompt(const Rearranging& r) {
  ShowExercise4Panel(ChoosingPrompt, r.progress);
  ShowWideStatusMessage(ChoosingStatus);
}

// Ten pairs of tones climbing in steps of 14, from 314 and 334 up to 440 and 460.
void PlayToggleSound() {
  for (int i = 1; i <= 10; ++i) {
    Tone(300 + 14 * i);
    CalibratedDelay(1);
    Tone(320 + 14 * i);
    CalibratedDelay(1);
  }
  NoSound();
}

void Tick(int frequencyHz) {
  Tone(frequencyHz);
  CalibratedDelay(1);
  NoSound();
}

// Blanks that pass over the line where the term steps to its neighbour.
void Flash(int cyanColumn, int blueColumn) {
  // Leaves the blanks standing on the line. MoveTerm swaps the terms straight after and draws the
  // whole line again on its next pass, which covers them.
  SetWindow(3, 5, 40, 15);
  SetBackground(ColorCyan);
  WriteBlanks(cyanColumn, LineRow, 4);
  HideCursor();
  CalibratedDelay(76);
  NoSound();
  Tick(200);
  SetBackground(ColorBlue);
  WriteBlanks(blueColumn, LineRow, 4);
}

// The moving term on the dialogue row, black on cyan, its sign blinking,
// with an arrow pointing the way it goes.
void ShowCrossingTerm(Direction direction, int sel, const Term& term) {
  const bool left = direction == Direction::Left;
  // The two blanks written first leave room for the sign. Moving left from slot 4 the number
  // starts in column 21 with its sign in 20; moving right from slot 2 it starts in column 17 with
  // its sign in 15.
  const int start = left ? 6 * sel - 5 : 6 * sel + 3;
  SelectWorkWindow(ColorBlack);
  SetBackground(ColorCyan);
  MoveCursor(start, DialogueRow);
  WriteText("  ");
  // The value goes without its sign, which is written separately at the end so that it alone
  // blinks.
  WriteNumber(std::abs(term.value));
  WriteText(term.kind == XTerm ? "x" : " ");
  SetTextColor(ColorLightGrey);
  SetBackground(ColorBlue);
  if (left) {
    MoveCursor(6 * sel - 7, DialogueRow);
    WriteText("←");
  } else {
    WriteText(" →");
  }
  SetTextColor(ColorBlack + 128);
  SetBackground(ColorCyan);
  WriteAt(left ? 6 * sel - 4 : 6 * sel + 3, DialogueRow, term.value < 0 ? "-" : "+");
}

}  // namespace

void PickMovableEquation(int range, Equation& e) {
  const EquationNumbers n = PickEquationNumbers(range);
  // Slots that are not filled below keep the kind Empty, so no old term survives when the same
  // Equation is used again.
  for (Term& t : e.slot) t = {100, Empty};
  e.slot[9].value = n.x;
  // Built backwards from the solution as (a + c)x + b = cx + (ax + b), so x fits whatever the
  // other numbers are. With a = 2, b = 3, c = 4 and x = 5 it is 6x + 3 = 4x + 13, and both sides
  // come to 33.
  const Term leftX{static_cast<int16_t>(n.a + n.c), XTerm};
  const Term leftNumber{n.b, Number};
  const Term rightX{n.c, XTerm};
  const Term rightNumber{static_cast<int16_t>(n.a * n.x + n.b), Number};
  // Each side draws its own order, which gives four possible layouts. The equals sign is in slot 3
  // in all of them.
  const bool leftXFirst = Random(2) == 0;
  e.slot[1] = leftXFirst ? leftX : leftNumber;
  e.slot[2] = leftXFirst ? leftNumber : leftX;
  const bool rightXFirst = Random(2) == 0;
  e.slot[4] = rightXFirst ? rightX : rightNumber;
  e.slot[5] = rightXFirst ? rightNumber : rightX;
  e.slot[3] = {100, EqualsSign};
  e.slot[6].value = n.x;
  e.slot[7].value = 3;
}

void GenerateMovableEquation(int range, Equation& e) {
  // PickMovableEquation does not do this itself, so a caller that has set up the random numbers on
  // its own can call that function directly.
  Randomize();
  PickMovableEquation(range, e);
}

std::array<char, 7> MovableCellText(const Term& term, int position) {
  // Six blanks are what a cell keeps when no form matches, as with an empty slot or the value 0.
  std::string text = "      ";
  if (term.kind == EqualsSign) {
    text = "    = ";
  } else {
    for (const CellForm& form : CellForms) {
      if (form.kind != term.kind || term.value < form.low || term.value > form.high) continue;
      // The first position has no plus: 3 reads "     3" there and "   + 3" further on. A minus is
      // shown in both.
      text = std::string(position == 1 ? form.first : form.later);
      if (form.digits) text += std::to_string(std::abs(term.value));
      if (term.kind == XTerm) text += "x";
      break;
    }
  }
  std::array<char, 7> cell{};
  // The array starts as zeros and at most six characters are copied, so the seventh remains a
  // terminator and the result can be written as a C string.
  for (size_t i = 0; i < 6 && i < text.size(); ++i) cell[i] = text[i];
  return cell;
}

void DrawMovableEquation(int column, int row, Highlight mode, int selected, const Equation& e) {
  SelectWorkWindow();
  if (Console().EscPressed) return;
  MoveCursor(column, row);
  for (int position = 1; position <= LinePositions; ++position) {
    WriteText(MovableCellText(e.slot[position], position).data());
  }
  // Done for Highlight::None too, so ScreenCopy matches the line after each drawing.
  CaptureWorkArea();
  if (mode == Highlight::None) return;
  // The sign and the digits: the last four of the position's six cells.
  const int first = WorkWindow.x1 + column - 1 + 6 * (selected - 1) + 2;
  const int screenRow = WorkWindow.y1 + row - 1;
  if (mode == Highlight::Choosing) {
    Recolour(first, first + 3, screenRow, ColorBlue, ColorLightGrey);
  } else {
    Recolour(first, first + 3, screenRow, ColorBlack, ColorCyan);
  }
}

void ChooseTerm(Rearranging& r) {
  // Starting on the equals sign means that Enter without an arrow is a wrong choice, answered by
  // EqualsNotMovable.
  r.selected = EqualsPosition(r.equation);
  ShowChoosingPrompt(r);
  for (;;) {
    DrawLine(Highlight::Choosing, r);
    const uint8_t key = ReadAllowedKey(PositionKeys(r.selected));
    if (Console().EscPressed) return;
    if (key == KeyLeft) {
      --r.selected;
    } else if (key == KeyRight) {
      ++r.selected;
    } else if (key == KeyF1) {
      ShowTheoryHelp();
    } else if (key == KeyEnter) {
      const Exercise4Panel* wrong = WrongChoice(r.equation, r.selected);
      // The only return with a usable choice. After Esc the selection is wherever it happened to
      // be.
      if (wrong == nullptr) return;
      RecordWrongMove(r, wrong == &EqualsNotMovable  ? MistakeKind::EqualsNotMovable
                         : wrong == &KeepNumberRight ? MistakeKind::KeepNumberRight
                                                     : MistakeKind::KeepXTermLeft);
      ShowExercise4Panel(*wrong, r.progress);
      ShowWideStatusMessage(WrongChoiceStatus);
      WaitForEnterKey();
      if (Console().EscPressed) return;
      // The panel about the wrong choice has replaced the prompt, so it is put back; the line
      // itself is drawn again at the top of the loop.
      ShowChoosingPrompt(r);
    }
  }
}

void MoveTerm(Rearranging& r) {
  Equation& e = r.equation;
  for (;;) {
    ShowExercise4Panel(MovingPrompt, r.progress);
    ShowWideStatusMessage(MovingStatus);
    DrawLine(Highlight::Moving, r);
    const uint8_t key = ReadAllowedKey(PositionKeys(r.selected));
    if (Console().EscPressed) return;
    // Enter is accepted wherever the term stands, even where it started. SolveEquation checks the
    // result and has the pupil choose again until the terms are sorted.
    if (key == KeyEnter) return;
    if (key == KeyF1) {
      ShowTheoryHelp();
      continue;
    }
    const int sel = r.selected;
    const bool left = key == KeyLeft;
    const int neighbour = left ? sel - 1 : sel + 1;
    if (e.slot[neighbour].kind == EqualsSign) {
      // The term is passed by reference and gets its new sign while still in its old slot; the
      // swap below then carries it across.
      SignChangeDialogue(r, left ? Direction::Left : Direction::Right, sel, e.slot[sel]);
      // Leaves before the swap, so Esc cannot put a term on the other side with its old sign.
      if (Console().EscPressed) return;
      Tick(180);
    } else if (left) {
      // The blanks start two columns further along in the direction of travel: from slot 2 going
      // left, cyan at column 10 and then blue at 8.
      Flash(6 * sel - 2, 6 * sel - 4);
    } else {
      Flash(6 * sel + 2, 6 * sel + 4);
    }
    // When crossing, the neighbour is the equals sign itself, so it moves one slot the other way.
    // Taking the 3 across in 6x + 3 = 4x + 13 gives 6x = - 3 + 4x + 13, with the sign now in slot
    // 2.
    std::swap(e.slot[sel], e.slot[neighbour]);
    // The selection follows the term, so the next arrow moves the same one further.
    r.selected = neighbour;
  }
}

// Unless Esc is pressed, it returns with the term's value negated, either by the pupil or, after
// two reminders, by the code itself. MoveTerm counts on this, as the swap that follows keeps the
// equation true only with the opposite sign.
void SignChangeDialogue(Rearranging& r, Direction direction, int sel, Term& term) {
  const int16_t startValue = term.value;
  const uint8_t arrow = direction == Direction::Left ? KeyLeft : KeyRight;
  int failures = 0;
  for (;;) {
    ShowExercise4Panel(SignChangeRequest, r.progress);
    Recolour(6 * sel, 6 * sel + 5, LineScreenRow, ColorLightGrey, ColorBlue);
    ShowCrossingTerm(direction, sel, term);
    ShowWideStatusMessage(direction == Direction::Left ? SignStatusLeft : SignStatusRight);
    // Of the two arrows only the one in the direction of the move is accepted, and it confirms
    // just as Enter does.
    const uint8_t key = ReadAllowedKey(Keys({KeyEnter, KeyPgDn, arrow}, "+-"));
    if (Console().EscPressed) return;
    // Page Down switches the sign each time, while + and - set it: a + on a positive term changes
    // nothing, though the sound below still plays.
    const bool flip = key == KeyPgDn || (key == '-' && term.value > 0) || (key == '+' && term.value < 0);
    if (flip) term.value = static_cast<int16_t>(-term.value);
    if (key == KeyPgDn || key == '+' || key == '-') PlayToggleSound();
    const bool confirmed = key == KeyEnter || key == arrow;
    const bool unchanged = term.value == startValue;
    // Confirming with the old sign is answered with a reminder twice, and each counts as a wrong
    // move. Enter three times in a row gives ForgotSignChange, ForgotSignChange and then
    // SignChangeFailed.
    if (unchanged && confirmed && failures != 2) {
      RecordWrongMove(r, MistakeKind::ForgotSignChange);
      ShowExercise4Panel(ForgotSignChange, r.progress);
      ShowWideStatusMessage(SignFailureStatus);
      ++failures;
      WaitForEnterKey();
      if (Console().EscPressed) return;
      continue;
    }
    // After two reminders, a key that leaves the sign as it was ends the dialogue, even when it is
    // not a confirming one. A key that changes the sign still gives the pupil the chance to
    // confirm it.
    if (unchanged && failures == 2) {
      RecordWrongMove(r, MistakeKind::SignChangeFailed);
      ShowExercise4Panel(SignChangeFailed, r.progress);
      ShowWideStatusMessage(SignFailureStatus);
      failures = 3;
      // Comes after RecordWrongMove, so the report shows the term with the sign the pupil left on
      // it.
      term.value = static_cast<int16_t>(-term.value);
      WaitForEnterKey();
      if (Console().EscPressed) return;
    }
    if (confirmed || failures == 3) break;
  }
  SelectWorkWindow();
  WriteBlanks(2, DialogueRow, 36);
  HideCursor();
}

// The middle slot needs no test: moves only swap slots, so when the two x-terms and two numbers
// are in these four places the equals sign is in slot 3.
bool TermsSorted(const Equation& e) {
  return e.slot[1].kind == XTerm && e.slot[2].kind == XTerm && e.slot[4].kind == Number && e.slot[5].kind == Number;
}

// The position itself is included in the search, so the equals sign counts as being on neither
// side, here and in IsOnRightSide.
bool IsOnLeftSide(const Equation& e, int position) {
  for (int p = 1; p <= position; ++p) {
    if (e.slot[p].kind == EqualsSign) return false;
  }
  return true;
}

bool IsOnRightSide(const Equation& e, int position) {
  for (int p = position; p <= LinePositions; ++p) {
    if (e.slot[p].kind == EqualsSign) return false;
  }
  return true;
}

int EqualsPosition(const Equation& e) {
  for (int p = 1; p <= LinePositions; ++p) {
    if (e.slot[p].kind == EqualsSign) return p;
  }
  // The place PickMovableEquation gives the sign, returned when none is found so that the caller
  // still gets a position on the line.
  return 3;
}

// With six as the maximum, a sorted equation earns 6 cells less one per wrong move: 2 wrong moves
// leave 4. Wrong moves pass on 1 cell up to the sixth and 0 after that, so a long struggle is
// still recorded but weighs no further.
void RecordRearrangingAttempt(Rearranging& r, bool right) {
  int cells = 0;
  if (right) {
    if (r.WrongMoveCount < MaxWrongMoves) cells = MaxWrongMoves - r.WrongMoveCount;
  } else if (r.WrongMoveCount <= MaxWrongMoves) {
    cells = 1;
  }
  RecordBarAttempt(r.progress, r.tally, cells, right, FullMarks);
}

// Record an attempt before showing its panel, because GoodBelowFullMarks compares the score at
// this moment. FeedbackPanel stays selected on return, and RunTypedStep uses that to add the
// solution to the text.
void ShowExercise4Panel(const Exercise4Panel& panel, const ExerciseProgress& progress) {
  switch (panel.sound) {
    case PanelSound::None:
      break;
    case PanelSound::Hint:
      PlayHintSound();
      break;
    case PanelSound::Good:
      PlayGoodSound();
      break;
    case PanelSound::GoodBelowFullMarks:
      if (progress.Score < FullMarks) PlayGoodSound();  // else the full-marks tune has just played
      break;
    case PanelSound::Wrong:
      PlayWrongSound();
      break;
  }
  SelectArea(FeedbackPanel, panel.textColor, panel.background);
  ClearWindow();
  DrawDoubleFrame(FeedbackPanel.x1, FeedbackPanel.y1, FeedbackPanel.x2, FeedbackPanel.y2);
  WritePanelLines(panel.lines);
  HideCursor();
}

void ShowWideStatusMessage(std::string_view text) {
  const ScreenArea& box = WideStatusBoxArea;
  OpenFramedWindow(box.x1, box.y1, box.x2, box.y2, ColorYellow, ColorBlue);
  WriteAt(3, 2, text);
  // The whole screen is selected afterwards, so anything drawn next has to select its own window
  // first.
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  MoveCursor(1, 1);
  HideCursor();
}

// Nothing tells the caller whether Enter or Esc ended the wait; that has to be read from
// Console().EscPressed.
void WaitForEnterKey() { ReadAllowedKey(Keys({KeyEnter})); }
