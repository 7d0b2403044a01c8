// Exercise 1: five equations ax = p, solved by dividing both sides by a.
#include <array>
#include <string>
#include <string_view>

#include "exercises/display.h"
#include "exercises/entry.h"
#include "equation/equation.h"
#include "equation/equation_text.h"
#include "exercises/exercises.h"
#include "exercises/mistakes.h"
#include "exercises/scoring.h"
#include "platform/learning_events.h"
#include "console/placed_text.h"
#include "console/toolkit.h"

namespace {

constexpr int FullMarks = ExerciseOf(1).fullMarks;
constexpr int EquationsPerSeries = 5;
constexpr int AttemptsPerEquation = 3;
// Bar cells (and points, when right) per attempt.
constexpr std::array<int, AttemptsPerEquation + 1> RightCells = {0, 6, 4, 2};
static_assert(EquationsPerSeries * RightCells[1] == FullMarks, "every equation right at once makes full marks");
// A wrong attempt takes cells too, so an equation uses six however it goes: 6 when right at once,
// 2 + 4 at the second attempt, 2 + 2 + 2 at the third or when all three fail. Five equations
// therefore use 30.
constexpr int WrongCells = 2;

// The division under ax = p, narrower than DrawDivisionPrompt: column C, row R.
constexpr int DivisionColumn = 17;
// The fractions take rows 7 to 9, between the equation on row 5 and the solution on row 11.
constexpr int DivisionRow = 8;
// Distance between the question marks of DrawDivisionPromptRows, at columns 13 and 21. It has to
// change along with them, or the mirrored digits miss the right-hand one.
constexpr int DivisorRightOffset = 8;

constexpr std::string_view TypingStatus = " Tik een getal in en druk op [Enter]  (F1=theorie)";
constexpr std::string_view EnterStatus = "                 Druk op [Enter]                  ";
constexpr std::string_view RevealStatus = "    Druk op [Enter] voor het juiste antwoord      ";
constexpr std::string_view NextStatus = "   Druk op [Enter] voor de volgende vergelijking ";
constexpr std::string_view AgainStatus = "              Nog een keer ? (J/N)        ";

// One line of a panel; {t}, {a}, {x} and {p} stand for the typed text, the
// coefficient, the solution and the product.
using PanelText = std::array<PlacedLine, 4>;  // unused lines have row 0

// Three wordings of one instruction. The number of entries must agree with the Random(3) that
// picks one; the same holds for the two tables below.
const std::array<PanelText, 3> DivisionInstruction = {{
    {{{5, 5, "Vereenvoudig de vergelijking "}, {5, 6, "door beide leden door hetzelfde "}, {5, 7, "getal te delen."}}},
    {{{5, 5, "Maak de vergelijking een-    "},
      {5, 6, "voudiger door beide leden van "},
      {5, 7, "de vergelijking door hetzelfde"},
      {5, 8, "getal te delen ."}}},
    {{{5, 5, "Vereenvoudig de vergelijking "},
      {5, 6, "door beide leden van de ver- "},
      {5, 7, "gelijking door een identiek"},
      {5, 8, "getal te delen."}}},
}};

const std::array<PanelText, 3> NotADivisorText = {{
    {{{5, 5, "Delen door {t} maakt de ver-"}, {5, 6, "gelijking niet eenvoudiger! "}}},
    {{{5, 5, "Je maakt de vergelijking niet  "}, {5, 6, "eenvoudiger door te  delen  "}, {5, 7, "door {t} !"}}},
    {{{5, 5, "Je vereenvoudigt de ver-"}, {5, 6, "gelijking niet door te delen"}, {5, 7, "door {t} ! "}}},
}};

// For a number that does divide a but leaves a coefficient other than 1, such as 3 for 6x = 12,
// which would give 2x = 4.
const std::array<PanelText, 3> OtherDivisorText = {{
    {{{5, 5, "Je kunt de vergelijking nog   "},
      {5, 6, "eenvoudiger maken door te  "},
      {5, 7, "delen door een ander getal. "},
      {5, 8, "           "}}},
    {{{5, 5, "Door te delen door een ander  "},
      {5, 6, "getal kun je de vergelijking  "},
      {5, 7, "nog eenvoudiger maken.      "},
      {5, 8, "           "}}},
    {{{5, 5, "Door te delen door een ander  "},
      {5, 6, "getal kun je de vergelijking  "},
      {5, 7, "nog verder vereenvoudigen.  "},
      {5, 8, "           "}}},
}};

const std::array<PlacedLine, 5> ZeroDivisorText = {{
    {5, 5, "Je mag nooit door nul delen!  "},
    {5, 7, "{a}/0 bestaat niet, want geen"},
    {5, 8, "enkel getal  vermenigvuldigd  "},
    {5, 9, "met 0 levert {a} op."},
    {5, 10, "                     "},
}};

const PanelText DivisionGoodText = {{
    {5, 5, "Goed!                         "},
    {5, 6, "                              "},
    {5, 7, "Delen door {t} maakt de  "},
    {5, 8, "vergelijking eenvoudiger.  "},
}};

// Rows 6 to 15 shared by both "with check" panels: a over a is 1, p over a
// is x; p itself goes at (24, 6), or (23, 6) when negative.
const std::array<PlacedLine, 8> CheckText = {{
    {5, 6, "  {a}        "},
    {5, 7, " ────  =  1 ;  "},
    {5, 8, "  {a}        "},
    {23, 7, "────  =  {x}"},
    {24, 8, "{a}     "},
    {5, 10, "Hiermee wordt de vergelijking"},
    {5, 11, "vereenvoudigd tot  x = {x} ."},
    {5, 13, "Dit is de oplossing want"},
}};

constexpr std::string_view TryAgain = "Probeer het nog een keer.";

// Also comes back on Esc, so each caller tests EscPressed right after it.
void WaitForEnter() { ReadAllowedKey(Keys({KeyEnter})); }

constexpr PlacedLine IntroductionText[] = {
    {7, 4, "In oefening 1 ga je vijf eerste-"},  {7, 5, "graadsvergelijkingen oplossen."},
    {7, 7, "De vergelijkingen hebben de vorm "}, {7, 9, "        ax = p "},
    {7, 11, "Druk op [Enter] om te beginnen."},
};

void ShowIntroduction() {
  DrawBackdrop();
  OpenFramedWindow(18, 5, 62, 18, ColorYellow, ColorBlue);
  DrawPlacedLines(IntroductionText);
  HideCursor();
}

void ShowTitle() {
  OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorBlack, ColorBlack);
  OpenFramedWindow(TitleBoxArea.x1, TitleBoxArea.y1, TitleBoxArea.x2, TitleBoxArea.y2, ColorYellow, ColorBlue);
  WriteAt(4, 2, "   Oefening 1   ");
}

// Runs once per series and after OpenWorkWindow, whose clearing would wipe the bar. Its position,
// column 5 and row 16, is the one ShowTheoryHelp uses to redraw the bar.
void DrawEmptyBar() {
  SelectWorkWindow(ColorLightBlue);
  MoveCursor(5, 16);
  for (int i = 0; i < BarCells; ++i) WriteCode(177);
}

// Exercise 1's division is one column narrower on the right.
constexpr int NarrowShift = 1;

// DrawDivisionRows blanks the row of the divisors as well, so the question marks can only be
// written after it.
void DrawDivisionPromptRows(int16_t a, int16_t x) {
  DrawDivisionRows(DivisionColumn, DivisionRow, a, x, NarrowShift);
  WriteAt(DivisionColumn - 4, DivisionRow + 1, "?");
  WriteAt(DivisionColumn + 4, DivisionRow + 1, "?");
}

// Selects the work window itself because it gets called while the feedback panel or the parked
// full screen is still the current window.
void WriteSolutionLine(int color, int x) {
  SelectWorkWindow(color);
  WriteAt(13, 11, " x  =  ");
  WriteNumber(x);
}

// Redrawing the rows first wipes the last typed divisor from row 9, and then the real one goes
// under both bars. The solution line on row 11 is rewritten in light red to match.
void DrawDivisionAnswerRows(int16_t a, int16_t x) {
  SelectWorkWindow();
  DrawDivisionRows(DivisionColumn, DivisionRow, a, x, NarrowShift);
  WriteDivisors(DivisionColumn, DivisionRow, a, NarrowShift);
  WriteSolutionLine(ColorLightRed, x);
  HideCursor();
}

void ShowDivisionInstruction() {
  OpenFeedbackPanel(ColorYellow, ColorBlue);
  Randomize();
  WritePanelLines(DivisionInstruction[Random(3)], {});
}

// The longest text here ends on row 7, so row 9 is free for the invitation to try again, which is
// left out after the last attempt because the answer follows.
void ShowNotADivisor(std::string_view typed, int attempt) {
  HideCursor();
  PlayWrongSound();
  OpenFeedbackPanel(ColorYellow, ColorRed);
  WritePanelLines(NotADivisorText[Random(3)], {typed, 0, 0});
  if (attempt < AttemptsPerEquation) WriteAt(5, 9, std::string(TryAgain) + "     ");
}

void ShowOtherDivisor(int attempt) {
  HideCursor();
  PlayHintSound();
  OpenFeedbackPanel(ColorLightRed, ColorBlue);
  WritePanelLines(OtherDivisorText[Random(3)], {});
  if (attempt < AttemptsPerEquation) WriteAt(5, 9, TryAgain);
}

// Takes no attempt number and never invites another try, although a zero uses up an attempt like
// other wrong answers.
void ShowZeroDivisor(int a) {
  HideCursor();
  PlayZeroDivisionSound();
  OpenFeedbackPanel(ColorYellow, ColorRed);
  WritePanelLines(ZeroDivisorText, {{}, a, 0});
  HideCursor();
}

void ShowDivisionGood(std::string_view typed, const ExerciseProgress& progress) {
  HideCursor();
  if (progress.Score != FullMarks) PlayGoodSound();  // else the full-marks tune has just played
  OpenFeedbackPanel(ColorYellow, ColorBlue);
  WritePanelLines(DivisionGoodText, {typed, 0, 0});
  HideCursor();
}

// Sets no colours, so the rows appear in those the caller gave OpenFeedbackPanel. The product goes
// above its bar on row 6, starting one column earlier when negative to keep the digits in place: a
// = -4 and x = 3 put -12 at column 23, and row 15 reads "-4.3  =  -12".
void WriteCheckRows(int a, int x) {
  const PanelValues v{{}, a, x};
  const int p = a * x;
  for (const PlacedLine& line : CheckText) {
    WriteAt(line.column, line.row, FillPanelText(line.text, v));
    if (line.row == 8 && line.column == 5) {
      MoveCursor(p < 0 ? 23 : 24, 6);
      WriteNumber(p);
      WriteText("    ");
    }
  }
  WriteBlanks(5, 14, 31);
  WriteAt(5, 15, FillPanelText("{a}.{x}  =  {p}", v));
  HideCursor();
}

// Uses rows 3 and 4 for its message and leaves the rest, from row 6 down, to WriteCheckRows.
// ShowDivisionRevealWithCheck keeps the same layout in light red.
void ShowSolutionFoundWithCheck(int a, int x) {
  OpenFeedbackPanel(ColorYellow, ColorBlue);
  WriteAt(5, 3, "Je hebt ook de oplossing");
  WriteAt(5, 4, "gevonden!");
  WriteCheckRows(a, x);
}

void ShowDivisionRevealWithCheck(int a, int x) {
  OpenFeedbackPanel(ColorLightRed, ColorBlue);
  WriteAt(5, 3, FillPanelText("Delen door {a} levert:", {{}, a, x}));
  WriteBlanks(5, 4, 9);
  WriteCheckRows(a, x);
}

// The divisor's verdict: the kind of mistake whose panel it gets (None: right).
MistakeKind Judge(std::string_view typed, int a) {
  if (IsTypedZero(typed)) return MistakeKind::ZeroDivisor;
  const int n = NumberOfText(typed);
  // Keeps a zero away from the remainder below, where dividing by it would be undefined.
  if (n == 0) return MistakeKind::ZeroDivisor;
  if (a % n != 0) return MistakeKind::NotADivisor;
  // n divides a here, so the quotient is 1 only when n equals a. With a = 6, typing 6 is right, 3,
  // 1 and -6 count as other divisors, and 4 or 12 already failed the remainder test.
  return a / n == 1 ? MistakeKind::None : MistakeKind::OtherDivisor;
}

// The bar and score after one judged attempt.
void RecordAttempt(ExerciseProgress& progress, BarTally& tally, bool right, int attempt) {
  RecordBarAttempt(progress, tally, right ? RightCells[attempt] : WrongCells, right, FullMarks);
}

// One equation with up to three attempts. Returns false when Esc was pressed.
bool SolveEquation(ExerciseProgress& progress, BarTally& tally, int number) {
  int16_t a = 0, x = 0;
  // Drawn once, before the loop, so all attempts are about the same equation.
  RandomFactorPair(a, x);
  if (LearningHeard())
    TellLearning({.kind = LearningEventKind::EquationStarted,
                  .exercise = 1,
                  .equation = number,
                  .text = ReducedEquationText(a, x)});
  for (int attempt = 1; attempt <= AttemptsPerEquation; ++attempt) {
    // This window ends at screen row 18, so it wipes the previous attempt but spares the bar,
    // which stands on work-window row 16, screen row 20. The frame spans the full height and is
    // therefore drawn again.
    OpenWindow(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, 18, ColorYellow, ColorBlue);
    DrawDoubleFrame(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, WorkWindow.y2);
    DrawReducedEquation(DivisionColumn, 5, a, x);
    DrawDivisionPromptRows(a, x);
    ShowDivisionInstruction();
    ShowStatusMessage(TypingStatus);
    // ShowStatusMessage has just left the whole screen selected in black on black, so the work
    // window must be chosen again before the cursor goes to the left question mark.
    SelectWorkWindow();
    MoveCursor(DivisionColumn - 4, DivisionRow + 1);
    std::string typed;
    ReadDivisorBothSides(3, typed, DivisorRightOffset);
    ShowCursor();
    // After Esc typed is still empty, so it must not reach Judge or count as an attempt.
    if (Console().EscPressed) return false;

    const MistakeKind judgement = Judge(typed, a);
    const bool right = judgement == MistakeKind::None;
    // Comes before the event and the feedback, since both use the new score: ShowDivisionGood
    // leaves out its own sound when full marks have been reached.
    RecordAttempt(progress, tally, right, attempt);
    TellLearning({.kind = LearningEventKind::StepJudged,
                  .exercise = 1,
                  .equation = number,
                  .step = 1,
                  .attempt = attempt,
                  .typed = typed,
                  .right = right,
                  .mistake = judgement,
                  .bar = tally.BarPosition,
                  .score = progress.Score});
    switch (judgement) {
      case MistakeKind::ZeroDivisor:
        ShowZeroDivisor(a);
        break;
      case MistakeKind::NotADivisor:
        ShowNotADivisor(typed, attempt);
        break;
      case MistakeKind::OtherDivisor:
        ShowOtherDivisor(attempt);
        break;
      default:
        ShowDivisionGood(typed, progress);
        break;
    }
    if (right) {
      ShowStatusMessage(EnterStatus);
      WaitForEnter();
      if (Console().EscPressed) return false;
      // The solution appears only after Enter, once the learner has read that the division was
      // right.
      WriteSolutionLine(ColorYellow, x);
      ShowSolutionFoundWithCheck(a, x);
      return true;
    }
    // After the third wrong attempt the next Enter leads to the answer instead of another try.
    ShowStatusMessage(attempt < AttemptsPerEquation ? EnterStatus : RevealStatus);
    WaitForEnter();
    if (Console().EscPressed) return false;
  }
  // Reached only after three wrong attempts. The result is still true, because false is kept for
  // Esc and the series has to go on.
  ShowDivisionRevealWithCheck(a, x);
  WriteSolutionLine(ColorYellow, x);
  DrawDivisionAnswerRows(a, x);
  return true;
}

}  // namespace

// Runs series after series until the learner declines another one or presses Esc. The title is
// drawn once, while the tally, the work window and the bar start afresh for each series.
void RunExercise1(ExerciseProgress& progress) {
  const LearningExerciseSpan span{1};
  // An Esc left over from before would otherwise end the exercise at the first test.
  Console().EscPressed = 0;
  ShowIntroduction();
  WaitForEnter();
  if (Console().EscPressed) return;
  // Set only once the introduction is over; ShowTheoryHelp looks at it to decide which screen to
  // rebuild.
  ExerciseRun().ExerciseActive[1] = 1;
  TellLearning({.kind = LearningEventKind::ExerciseStarted, .exercise = 1});
  Randomize();
  ShowTitle();
  for (;;) {
    BarTally tally;
    StartSeries(progress, tally);
    TellLearning({.kind = LearningEventKind::SeriesStarted, .exercise = 1, .value = EquationsPerSeries});
    OpenWorkWindow();
    DrawEmptyBar();
    for (int equation = 1; equation <= EquationsPerSeries; ++equation) {
      if (!SolveEquation(progress, tally, equation)) return;
      TellLearning({.kind = LearningEventKind::EquationEnded, .exercise = 1, .equation = equation});
      // The last equation skips this pause and goes straight to the question about another series.
      if (equation < EquationsPerSeries) {
        ShowStatusMessage(NextStatus);
        WaitForEnter();
        if (Console().EscPressed) return;
      }
    }
    ShowStatusMessage(AgainStatus);
    const uint8_t key = ReadAllowedKey(Keys("JNjn"));
    if (Console().EscPressed) return;
    // J or j falls through to the next round of the loop; declining clears the screen to light
    // grey on black first.
    if (key == 'N' || key == 'n') {
      OpenWindow(1, 1, ScreenColumns, ScreenRows, ColorLightGrey, ColorBlack);
      return;
    }
  }
}
