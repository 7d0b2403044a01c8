/*
 * Runs series of three equations for exercises 2 and 3, in which the pupil removes the left
 * number, removes the right x-term and divides by the x-coefficient. RunStepExercise owns one Run;
 * each step prompts, reads an entry and judges it at most three times, then reveals the answer and
 * carries on. The steps pass their work along in the Run: NumberStep rewrites current, XTermStep
 * leaves its outcome in result and DivisionStep reads that, so their order is fixed. A step
 * returns false after Esc, and that false travels up and ends the exercise. The tables at the top
 * hold the panels, chosen by kind of mistake or by the sign of a number.
 */
#include "exercises/solve_steps.h"

#include "equation/equation_text.h"
#include "platform/learning_events.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "exercises/display.h"
#include "exercises/entry.h"
#include "equation/equation.h"
#include "exercises/exercises.h"
#include "exercises/mistakes.h"
#include "exercises/scoring.h"
#include "console/toolkit.h"

namespace {

// Exercises 2 and 3 score alike.
constexpr int FullMarks = ExerciseOf(2).fullMarks;
// RecordAttempt passes this one value for both exercises, so if they came to differ, exercise 3
// would get its fanfare at the wrong count.
static_assert(ExerciseOf(3).fullMarks == FullMarks);
constexpr int EquationsPerRun = 3;
constexpr int AttemptsPerStep = 3;
// The reveal in NumberStep blanks exactly three cells per slot; a longer entry would leave
// characters standing there.
constexpr int EntryLength = 3;
// Bar cells (and points) of a right answer at attempts 1..3; a wrong one adds
// one red cell.
constexpr std::array<int, AttemptsPerStep + 1> RightCells = {0, 3, 2, 1};
// Three points for each of the three steps (the solution step shares the
// division's), each right at the first attempt.
constexpr int ScoredStepsPerEquation = 3;
// 3 equations x 3 steps x 3 cells = 27. Wrong attempts keep to the same room: right at attempt 2
// gives 1 red and 2 blue cells, right at attempt 3 gives 2 red and 1 blue, and a step failed three
// times gives 3 red.
static_assert(EquationsPerRun * ScoredStepsPerEquation * RightCells[1] == FullMarks,
              "every step right at once makes full marks");

// The division template: "ax = p" on row 8 and the fractions around row 11,
// both at column 17; the answer line on row 14.
constexpr int DivisionColumn = 17;
constexpr int ReducedRow = 8;
constexpr int DivisionRow = 11;
constexpr int AnswerRow = 14;

constexpr std::string_view TypingStatus = " Tik een getal in en druk op [Enter]  (F1=theorie)";
constexpr std::string_view EnterStatus = "                 Druk op [Enter]                  ";
constexpr std::string_view DivisionRevealStatus = "    Druk op [Enter] voor het juiste antwoord      ";
constexpr std::string_view SolutionRevealStatus = "   Druk op [Enter] voor het juiste antwoord       ";
constexpr std::string_view NextStatus = "   Druk op [Enter] voor de volgende vergelijking   ";
constexpr std::string_view AgainStatus = "            Nog een keer ? (J/N)            ";

// ---- Panel texts shared by both exercises ----

constexpr PlacedLine NumberGoal[] = {
    {5, 4, "Zorg ervoor dat in het linker-"},
    {5, 5, "lid alleen een term met x komt  "},
    {5, 6, "en in het rechterlid alleen "},
    {5, 7, "een getal."},
};
constexpr PlacedLine XTermGoal[] = {
    {5, 4, "Zorg ervoor dat je in het "},
    {5, 5, "linkerlid alleen een x-term "},
    {5, 6, "overhoudt en in het rechterlid"},
    {5, 7, "alleen een getal."},
};

// Written into the same panel as NumberGoal, whose last row is 7, so these rows have to start
// below it.
constexpr PlacedLine RightNumberLines[] = {
    {5, 9, "Nu laat je juist het getal in"},
    {5, 10, "het rechterlid verdwijnen! "},
};
constexpr PlacedLine LeftXTermLines[] = {
    {5, 4, "Zorg ervoor dat in het rechter-"},  {5, 5, "lid alleen een getal komt en in "},
    {5, 6, "het linkerlid alleen een x-term."}, {5, 8, "Nu laat je de x-term in het "},
    {5, 9, "linkerlid juist verdwijnen! "},
};
constexpr PlacedLine StillWrongLines[] = {{5, 4, "Jammer, nog steeds niet goed!   "}};
constexpr PlacedLine ZeroDivisorLines[] = {
    {5, 5, "Je mag nooit door nul delen!  "},
    {5, 7, "{t}/0 bestaat niet, want geen"},
    {5, 8, "enkel getal  vermenigvuldigd  "},
    {5, 9, "met 0 levert {t} op."},
};
// The variants have two or three lines. The fixed bound of three zero-fills the missing entry, so
// row 0 has to mean "no line". Row 9 must stay free, because DivisionStep writes the exercise's
// own try-again line there.
constexpr PlacedLine NotADivisorLines[3][3] = {
    {{5, 5, "Delen door {t} maakt de ver-"}, {5, 6, "gelijking niet eenvoudiger! "}},
    {{5, 5, "Je maakt de vergelijking niet  "}, {5, 6, "eenvoudiger door te  delen  "}, {5, 7, "door {t} !"}},
    {{5, 5, "Je vereenvoudigt de ver-"}, {5, 6, "gelijking niet door te delen"}, {5, 7, "door {t} ! "}},
};
constexpr PlacedLine OtherDivisorLines[3][3] = {
    {{5, 5, "Je kunt de vergelijking nog   "},
     {5, 6, "eenvoudiger maken door te  "},
     {5, 7, "delen door een ander getal. "}},
    {{5, 5, "Door te delen door een ander  "},
     {5, 6, "getal kun je de vergelijking  "},
     {5, 7, "nog eenvoudiger maken.      "}},
    {{5, 5, "Door te delen door een ander  "},
     {5, 6, "getal kun je de vergelijking  "},
     {5, 7, "nog verder vereenvoudigen.  "}},
};
constexpr PlacedLine DivisionGoodLines[] = {
    {5, 5, "Goed!                         "},
    {5, 7, "Delen door {t} maakt de  "},
    {5, 8, "vergelijking eenvoudiger.  "},
};

// A head and one of the signed texts below share a panel. The head ends at row 5 and those texts
// begin at row 7; a longer head would run into them.
constexpr PlacedLine RevealHead[] = {{5, 4, "Je had het volgende moeten "}, {5, 5, "doen:         "}};
constexpr PlacedLine NumberRevealAdd[] = {
    {5, 7, "Door bij het linkerlid van de "},
    {5, 8, "vergelijking {t} op te tellen"},
    {5, 9, "verdwijnt hier het getal."},
};
constexpr PlacedLine NumberRevealSubtract[] = {
    {5, 7, "Door van het linkerlid van de"},
    {5, 8, "vergelijking {t} af te trekken"},
    {5, 9, "verdwijnt hier het getal."},
};
// The x-term texts put the x behind {t} themselves, so the value passed in is the bare coefficient
// without its sign.
constexpr PlacedLine XTermRevealAdd[] = {
    {5, 7, "Door bij het rechterlid van de "},
    {5, 8, "vergelijking {t}x op te tellen"},
    {5, 9, "verdwijnt hier de x-term."},
};
constexpr PlacedLine XTermRevealSubtract[] = {
    {5, 7, "Door van het rechterlid van de"},
    {5, 8, "vergelijking {t}x af te trekken"},
    {5, 9, "verdwijnt hier de x-term."},
};

constexpr PlacedLine NumberRemovedAdd[] = {
    {5, 5, "Door bij het linkerlid van de "},
    {5, 6, "vergelijking {t} op te tellen"},
    {5, 7, "heb je het getal hier laten "},
    {5, 8, "verdwijnen."},
};
constexpr PlacedLine NumberRemovedSubtract[] = {
    {5, 5, "Door van het linkerlid van de"},
    {5, 6, "vergelijking {t} af te trekken"},
    {5, 7, "heb je het getal hier laten"},
    {5, 8, "verdwijnen."},
};
constexpr PlacedLine XTermRemovedAdd[] = {
    {5, 5, "Door bij het rechterlid van de "},
    {5, 6, "vergelijking {t}x op te tellen"},
    {5, 7, "heb je de x-term hier doen  "},
    {5, 8, "verdwijnen."},
};
constexpr PlacedLine XTermRemovedSubtract[] = {
    {5, 5, "Door van het rechterlid van de"},
    {5, 6, "vergelijking {t}x af te trekken"},
    {5, 7, "heb je de x-term hier doen "},
    {5, 8, "verdwijnen."},
};
constexpr PlacedLine BalanceHead[] = {{5, 5, "Om de nieuwe vergelijking"}, {5, 6, "gelijkwaardig te maken, heb"}};
constexpr PlacedLine NumberBalanceAdd[] = {{5, 7, "je bij het rechterlid ook "}, {5, 8, "{t} opgeteld.          "}};
constexpr PlacedLine NumberBalanceSubtract[] = {{5, 7, "je van het rechterlid ook "}, {5, 8, "{t} afgetrokken.    "}};
constexpr PlacedLine XTermBalanceAdd[] = {{5, 7, "je bij het linkerlid ook "}, {5, 8, "{t}x opgeteld.          "}};
constexpr PlacedLine XTermBalanceSubtract[] = {{5, 7, "je van het linkerlid ook "}, {5, 8, "{t}x afgetrokken.    "}};
constexpr PlacedLine ThinkFurtherLines[] = {{5, 5, "Bedenk hoe je de vergelijking"},
                                            {5, 6, "verder kunt vereenvoudigen."}};
constexpr PlacedLine InstructionHead[] = {{5, 5, "Om de nieuwe vergelijking"}};
constexpr PlacedLine NumberInstructionAdd[] = {
    {5, 6, "gelijkwaardig te maken, tel "},
    {5, 7, "je bij het rechterlid ook "},
    {5, 8, "{t} op.             "},
};
constexpr PlacedLine NumberInstructionSubtract[] = {
    {5, 6, "gelijkwaardig te maken, trek"},
    {5, 7, "je van het rechterlid ook "},
    {5, 8, "{t} af.             "},
};
constexpr PlacedLine XTermInstructionAdd[] = {
    {5, 6, "gelijkwaardig te maken, tel "},
    {5, 7, "je bij het linkerlid ook "},
    {5, 8, "{t}x op.             "},
};
constexpr PlacedLine XTermInstructionSubtract[] = {
    {5, 6, "gelijkwaardig te maken, trek"},
    {5, 7, "je van het linkerlid ook "},
    {5, 8, "{t}x af.             "},
};
constexpr PlacedLine SimplifiedLines[] = {
    {5, 4, "De vergelijking is nu vereen-"},
    {5, 5, "voudigd.                     "},
    {5, 7, "De nieuwe vergelijking is "},
    {5, 8, "gelijkwaardig."},
};

constexpr PlacedLine SolutionPromptLines[] = {{5, 6, "Wat is de oplossing?    "}};
constexpr PlacedLine SolutionGoodLines[] = {{8, 5, "Goed!                         "}};
constexpr PlacedLine SolutionWrongLines[] = {{5, 5, "Helaas, niet goed!"}, {5, 7, "Probeer het nog maar een keer."}};
constexpr PlacedLine SolutionStillWrongLines[] = {{5, 5, "Jammer, maar nog steeds fout!"}};
constexpr PlacedLine SolutionRevealLines[] = {{5, 5, "De juiste oplossing is "}, {5, 7, "    x  =  {t}"}};

// For an entry that is the opposite of the right side's number: the pupil had the right idea on
// the wrong side, hence a hint sound and not the wrong sound.
const Panel RightNumberRemoved{ColorBlue, ColorLightRed, PlayHintSound, NumberGoal, RightNumberLines};
const Panel LeftXTermRemoved{ColorBlue, ColorLightRed, PlayHintSound, LeftXTermLines};
const Panel StillWrong{ColorRed, ColorYellow, PlayWrongSound, StillWrongLines};
const Panel ZeroDivisor{ColorRed, ColorYellow, PlayZeroDivisionSound, ZeroDivisorLines};
// Three wordings of one message; ShowOneOf picks among them, so an added wording also needs a
// larger array size here and in the line table.
const std::array<Panel, 3> NotADivisor = {{
    {ColorRed, ColorYellow, PlayWrongSound, NotADivisorLines[0]},
    {ColorRed, ColorYellow, PlayWrongSound, NotADivisorLines[1]},
    {ColorRed, ColorYellow, PlayWrongSound, NotADivisorLines[2]},
}};
const std::array<Panel, 3> OtherDivisor = {{
    {ColorBlue, ColorLightRed, PlayHintSound, OtherDivisorLines[0]},
    {ColorBlue, ColorLightRed, PlayHintSound, OtherDivisorLines[1]},
    {ColorBlue, ColorLightRed, PlayHintSound, OtherDivisorLines[2]},
}};
const Panel DivisionGood{ColorBlue, ColorYellow, PlayGoodSound, DivisionGoodLines};
// A null sound keeps a panel silent. The silent panels here follow a judging panel that has
// already sounded, or merely ask for the next entry.
const Panel ThinkFurther{ColorBlue, ColorYellow, nullptr, ThinkFurtherLines};
const Panel EquationSimplified{ColorRed, ColorYellow, nullptr, SimplifiedLines};
const Panel SolutionPrompt{ColorBlue, ColorYellow, nullptr, SolutionPromptLines};
const Panel SolutionReveal{ColorRed, ColorYellow, nullptr, SolutionRevealLines};

// A panel whose text follows the sign of the move: for a negative number the
// pupil adds its size, otherwise subtracts it. The value shown is the size.
struct SignedPanel {
  // Zero counts as "otherwise", so it would select the subtracting text.
  Panel ifNegative, otherwise;
};
// Follows StillWrong, which has already given the wrong sound for the third attempt.
const SignedPanel NumberStepReveal{
    {ColorRed, ColorYellow, nullptr, RevealHead, NumberRevealAdd},
    {ColorRed, ColorYellow, nullptr, RevealHead, NumberRevealSubtract},
};
const SignedPanel XTermStepReveal{
    {ColorRed, ColorYellow, nullptr, RevealHead, XTermRevealAdd},
    {ColorRed, ColorYellow, nullptr, RevealHead, XTermRevealSubtract},
};
const SignedPanel NumberRemovedExplained{
    {ColorBlue, ColorYellow, nullptr, NumberRemovedAdd},
    {ColorBlue, ColorYellow, nullptr, NumberRemovedSubtract},
};
const SignedPanel XTermRemovedExplained{
    {ColorBlue, ColorYellow, nullptr, XTermRemovedAdd},
    {ColorBlue, ColorYellow, nullptr, XTermRemovedSubtract},
};
const SignedPanel NumberBalanceExplained{
    {ColorBlue, ColorYellow, nullptr, BalanceHead, NumberBalanceAdd},
    {ColorBlue, ColorYellow, nullptr, BalanceHead, NumberBalanceSubtract},
};
const SignedPanel XTermBalanceExplained{
    {ColorBlue, ColorYellow, nullptr, BalanceHead, XTermBalanceAdd},
    {ColorBlue, ColorYellow, nullptr, BalanceHead, XTermBalanceSubtract},
};
const SignedPanel NumberBalanceInstruction{
    {ColorRed, ColorYellow, nullptr, InstructionHead, NumberInstructionAdd},
    {ColorRed, ColorYellow, nullptr, InstructionHead, NumberInstructionSubtract},
};
const SignedPanel XTermBalanceInstruction{
    {ColorRed, ColorYellow, nullptr, InstructionHead, XTermInstructionAdd},
    {ColorRed, ColorYellow, nullptr, InstructionHead, XTermInstructionSubtract},
};

// ---- Drawing panels ----

void ShowPanel(const Panel& panel, std::string_view value = {}) {
  // The sound comes before the panel is opened, so the old panel stays on screen until the sound
  // function returns.
  if (panel.sound != nullptr) panel.sound();
  OpenFeedbackPanel(panel.textColor, panel.background);
  WritePanelLines(panel.lines, {value});
  WritePanelLines(panel.moreLines, {value});
}

// The value is the term standing in the equation, not the number the pupil has to type. For a left
// number of -9 the panel says to add 9; for 9 it says to subtract 9.
void ShowSignedPanel(const SignedPanel& panel, int value) {
  ShowPanel(value < 0 ? panel.ifNegative : panel.otherwise, std::to_string(std::abs(value)));
}

// One of the panels at random; a choice among prompts reseeds first.
void ShowOneOf(std::span<const Panel> panels, bool reseed, std::string_view value = {}) {
  // A single panel leaves the random generator untouched: no reseeding and no draw. The span must
  // not be empty, because the index drawn below would then point past its end.
  if (panels.size() == 1) {
    ShowPanel(panels[0], value);
    return;
  }
  if (reseed) Randomize();
  ShowPanel(panels[Random(static_cast<int>(panels.size()))], value);
}

// The panels of exercise 3's SolutionStep clear first and sound afterwards.
void ShowClearedThenSounded(int background, void (*sound)(), PanelLines lines) {
  // Opened here and not through ShowPanel, which would sound first. The area is selected again
  // after the sound, so that the lines go into the panel in its own colours.
  OpenFeedbackPanel(ColorYellow, background);
  if (sound != nullptr) sound();
  SelectArea(FeedbackPanel, ColorYellow, background);
  WritePanelLines(lines);
}

// Rows 6 to 8: a over a is 1 ; p over a is x.
void WriteWorkedDivision(int a, int x) {
  const std::string as = std::to_string(a);
  const int p = a * x;
  WriteAt(5, 6, "  " + as + "        ");
  WriteAt(5, 7, " ────  =  1 ;  ");
  WriteAt(5, 8, "  " + as + "        ");
  // A negative p starts one column earlier, so that its minus sign sticks out and the digits begin
  // at column 24 either way. With a = 6 and x = -3, "-18" starts at column 23; with x = 3, "18"
  // starts at 24.
  WriteAt(p < 0 ? 23 : 24, 6, std::to_string(p) + "    ");
  WriteAt(23, 7, "────  =  " + std::to_string(x));
  WriteAt(24, 8, as + "     ");
}

void ShowSolutionFound(int a, int x) {
  OpenFeedbackPanel(ColorYellow, ColorBlue);
  WriteAt(5, 3, "Je hebt ook de oplossing");
  WriteAt(5, 4, "gevonden!");
  WriteWorkedDivision(a, x);
  WriteAt(5, 10, "Hiermee heb je de vergelijking");
  WriteAt(5, 11, "verder vereenvoudigd.         ");
  WriteAt(5, 13, "De oplossing is: x = " + std::to_string(x));
}

void ShowDivisionReveal(int a, int x) {
  OpenFeedbackPanel(ColorLightRed, ColorBlue);
  WriteAt(5, 3, "Je had moeten delen door " + std::to_string(a) + ":");
  WriteWorkedDivision(a, x);
  WriteAt(5, 10, "Hiermee wordt de vergelijking");
  WriteAt(5, 11, "vereenvoudigd tot x = " + std::to_string(x));
  WriteAt(5, 13, "Dit is de oplossing. ");
}

// ---- One run ----

struct Run {
  // Both references must outlive the run; progress is the caller's record, so scores written here
  // remain after the exercise ends.
  const StepExercise& exercise;
  ExerciseProgress& progress;
  BarTally tally;
  // 1 to 3 while an equation is being solved; SolutionStep compares it with EquationsPerRun to
  // recognise the last one.
  int equationNumber = 0;
  // The equation the present step starts from. It stays unchanged through all attempts of a step,
  // so each attempt is applied to the same equation and not to the previous wrong result.
  Equation current{};
  // The outcome of applying the latest entry to both sides of current, right or wrong.
  Equation result{};
  // The text last typed, until a reveal replaces it with the right answer. Anything that reports
  // or judges the pupil's entry has to run before that replacement.
  std::string entry;
};

// A wait for Enter; false when Esc ended it.
bool Wait() {
  // Esc is seen through the console's flag and not through the returned key. The flag is not
  // cleared here, so a caller that gets false has to stop at once and pass it on.
  ReadAllowedKey(Keys({KeyEnter}));
  return !Console().EscPressed;
}

bool EnterStatusWait() {
  ShowStatusMessage(EnterStatus);
  return Wait();
}

void RecordAttempt(Run& run, bool right, int attempt) {
  // When right, attempt must be 1 to 3, as it indexes RightCells. A wrong answer costs one cell
  // whichever attempt it was. The call leaves the work window selected, so text for the feedback
  // panel has to be written before it.
  RecordBarAttempt(run.progress, run.tally, right ? RightCells[attempt] : 1, right, FullMarks);
}

// The step as judged, for whoever listens; mistake names the panel's kind.
void TellJudged(const Run& run, int step, int attempt, MistakeKind mistake) {
  // Called after RecordAttempt, so that bar and score already include this attempt. A wrong
  // solution in SolutionStep adds no cells and therefore reports them unchanged.
  TellLearning({.kind = LearningEventKind::StepJudged,
                .exercise = run.exercise.number,
                .equation = run.equationNumber,
                .step = step,
                .attempt = attempt,
                .typed = run.entry,
                .right = mistake == MistakeKind::None,
                .mistake = mistake,
                .bar = run.tally.BarPosition,
                .score = run.progress.Score});
}

// Writes text in the work window at (column, row) in a colour.
void WorkWrite(int column, int row, std::string_view text, int color = ColorYellow) {
  // The work window stays selected in this colour afterwards, so later direct writes use it too.
  SelectWorkWindow(color);
  WriteAt(column, row, text);
}

void WorkBlanks(int column, int row, int count, int color = ColorYellow) {
  SelectWorkWindow(color);
  WriteBlanks(column, row, count);
}

std::string Decimal(int n) { return std::to_string(n); }

// ---- NumberStep ----

// What the number step did on each side, shown on the equation: b and d are
// the left and right numbers before it, the entry the number added.
bool ExplainNumberStep(const Run& run, bool revealed) {
  // Expects entry to be the opposite of b, since the "= 0" is fixed text, and result to be
  // computed from it already. With 8x - 9 = 2x + 9 and entry 9, the left side shows ( -9 + 9 = 0 )
  // and then the right side ( 9 + 9 = 18 ).
  const int b = LeftConstant(run.current);
  const int d = RightConstant(run.current);
  const int n = NumberOfText(run.entry);
  WorkWrite(9, 8, "( " + Decimal(b) + " + " + run.entry + " =  0 )", ColorLightCyan);
  DrawEquation(ColorYellow, 10, run.result);
  WorkBlanks(20, 10, 15);  // only the left side shows yet
  // After a reveal the caller's NumberStepReveal panel is still up and already explains this side,
  // so it is left alone.
  if (!revealed) ShowSignedPanel(NumberRemovedExplained, b);
  if (!Wait()) return false;
  // The second calculation starts three columns further right than the first, which would
  // otherwise leave its opening characters visible.
  WorkBlanks(8, 8, 27, ColorLightCyan);
  WorkWrite(12, 8, "( " + Decimal(d) + " + " + run.entry + " = " + Decimal(d + n) + " )", ColorLightCyan);
  DrawEquation(ColorYellow, 10, run.result);
  ShowSignedPanel(revealed ? NumberBalanceInstruction : NumberBalanceExplained, b);
  if (!Wait()) return false;
  DrawEquation(ColorYellow, 8, run.result);
  WorkBlanks(2, 10, 32);
  ShowPanel(revealed ? EquationSimplified : ThinkFurther);
  // The last panel is left standing without a wait; NumberStep asks for the Enter.
  return true;
}

// Asks which number to add to both sides so that the left one vanishes. In 8x - 9 = 2x + 9, entry
// 9 is right and gives 8x = 2x + 18, while -9 clears the right side and gets its own hint. However
// the attempts went, current ends without its left number, which XTermStep relies on.
bool NumberStep(Run& run) {
  const StepExercise& ex = run.exercise;
  const int b = LeftConstant(run.current);
  const int d = RightConstant(run.current);
  bool correct = false;
  int attempt = 0;
  do {
    correct = false;
    ++attempt;
    // Opened down to screen row 15 and not to the window's own bottom. This wipes the previous
    // attempt's lines but leaves the bar, which lies lower, standing. The area takes in the side
    // columns of the frame, so the frame is drawn again.
    OpenWindow(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, 15, ColorYellow, ColorBlue);
    DrawDoubleFrame(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, WorkWindow.y2);
    DrawEquation(ColorYellow, 4, run.current);
    DrawEquationWithNumberSlot(6, run.current);
    ShowOneOf(ex.numberPrompts, true);
    ShowStatusMessage(TypingStatus);
    // The panel and the status line have just been drawn elsewhere, and cursor positions count
    // within the selected window.
    SelectWorkWindow();
    MoveCursor(14, 6);
    ReadNumberBothSides(EntryLength, run.entry);
    if (Console().EscPressed) return false;

    const int n = NumberOfText(run.entry);
    // Tested before the right side's number, so when both sides hold the same number its opposite
    // counts as right and not as a removal on the wrong side.
    if (n + b == 0) {
      correct = true;
      ShowPanel(ex.stepGood);
      RecordAttempt(run, true, attempt);
      TellJudged(run, NumberStepNumber, attempt, MistakeKind::None);
      AddNumberToBothSides(run.entry, run.current, run.result);
      if (!EnterStatusWait()) return false;
      if (ex.explainRightSteps) {
        if (!ExplainNumberStep(run, false)) return false;
      } else {
        ClearWorkRows(6, 14);
        DrawEquation(ColorYellow, 6, run.result);
        WorkBlanks(2, 10, 32);
      }
      if (!EnterStatusWait()) return false;
    } else if (attempt < AttemptsPerStep) {
      ShowPanel(n + d == 0 ? RightNumberRemoved : ex.numberHint);
      RecordAttempt(run, false, attempt);
      TellJudged(run, NumberStepNumber, attempt,
                 n + d == 0 ? MistakeKind::RightNumberRemoved : MistakeKind::NumberStepHint);
      AddNumberToBothSides(run.entry, run.current, run.result);
      // The pupil's own outcome, in red below the slots, shows that the left number is still
      // there. The next attempt wipes it when it opens the window.
      DrawEquation(ColorLightRed, 8, run.result);
      if (!EnterStatusWait()) return false;
    }
  } while (!correct && attempt < AttemptsPerStep);

  const std::string right = Decimal(-b);
  if (!correct) {
    ShowPanel(StillWrong);
    RecordAttempt(run, false, attempt);
    // Has to come before entry is overwritten with the right answer, as both the mistake and the
    // reported text are taken from what was typed.
    TellJudged(run, NumberStepNumber, attempt,
               NumberOfText(run.entry) + d == 0 ? MistakeKind::RightNumberRemoved : MistakeKind::NumberStepHint);
    AddNumberToBothSides(run.entry, run.current, run.result);
    DrawEquation(ColorLightRed, 8, run.result);
    if (!EnterStatusWait()) return false;
    ClearWorkRows(8, 10);
    // The third wrong entry is still standing in both slots; it is blanked first because the right
    // answer may be shorter.
    WriteBlanks(14, 6, 3);
    WriteBlanks(34, 6, 3);
    WriteAt(14, 6, right);
    WriteAt(34, 6, right);
    ShowSignedPanel(NumberStepReveal, b);
    // From here the explanation treats the right answer as if it had been typed: entry and result
    // are both replaced before ExplainNumberStep reads them.
    run.entry = right;
    AddNumberToBothSides(run.entry, run.current, run.result);
    if (!ExplainNumberStep(run, true)) return false;
    if (!EnterStatusWait()) return false;
  }
  // Both ways out of the step meet here, and entry becomes the plain text of -b whether it was
  // typed or revealed.
  run.entry = right;
  ClearWorkRows(6, 10);
  // current is about to be both source and target, so the source is copied to keep it from
  // changing while the sum is being written.
  const Equation before = run.current;
  AddNumberToBothSides(run.entry, before, run.current);
  DrawEquation(ColorYellow, 6, run.current);
  return true;
}

// ---- XTermStep ----

// What the x-term step did, right side first: c and e are the right and left
// x-coefficients before it.
bool ExplainXTermStep(const Run& run) {
  // Same conditions as ExplainNumberStep, two rows lower because the equation now stands on row 6
  // and the slots on row 8. With 8x = 2x + 18 and entry -2 it shows ( 2x + -2x = 0 ) and then ( 8x
  // + -2x = 6x ).
  const int c = RightXCoefficient(run.current);
  const int e = LeftXCoefficient(run.current);
  const int n = NumberOfText(run.entry);
  WorkBlanks(2, 10, 34, ColorLightCyan);
  WorkWrite(14, 10, "( " + Decimal(c) + "x + " + run.entry + "x =  0 )", ColorLightCyan);
  DrawEquation(ColorYellow, 12, run.result);
  WorkBlanks(2, 12, 15);  // only the right side shows yet
  ShowSignedPanel(XTermRemovedExplained, c);
  if (!Wait()) return false;
  WorkBlanks(8, 10, 27, ColorLightCyan);
  WorkWrite(9, 10, "( " + Decimal(e) + "x + " + run.entry + "x = " + Decimal(e + n) + "x )", ColorLightCyan);
  DrawEquation(ColorYellow, 12, run.result);
  ShowSignedPanel(XTermBalanceExplained, c);
  if (!Wait()) return false;
  WorkBlanks(2, 10, 34);
  DrawEquation(ColorYellow, 10, run.result);
  WorkBlanks(2, 12, 33);
  ShowPanel(ThinkFurther);
  return true;
}

// The variant after a third failure. XTermStepReveal is still on screen during the first
// calculation, so no panel is drawn until the pupil has pressed Enter; then the instruction for
// the left side takes its place.
bool ExplainXTermStepRevealed(const Run& run) {
  const int c = RightXCoefficient(run.current);
  const int e = LeftXCoefficient(run.current);
  const int n = NumberOfText(run.entry);
  WorkWrite(14, 10, "( " + Decimal(c) + "x + " + run.entry + "x =  0 )", ColorLightCyan);
  DrawEquation(ColorYellow, 12, run.result);
  WorkBlanks(2, 12, 16);
  if (!Wait()) return false;
  ShowSignedPanel(XTermBalanceInstruction, c);
  WorkBlanks(8, 10, 27, ColorLightCyan);
  WorkWrite(5, 10, "( " + Decimal(e) + "x + " + run.entry + "x = " + Decimal(e + n) + "x )", ColorLightCyan);
  DrawEquation(ColorYellow, 12, run.result);
  if (!Wait()) return false;
  DrawEquation(ColorYellow, 10, run.result);
  WorkBlanks(2, 12, 32);
  ShowPanel(EquationSimplified);
  return true;
}

// A wrong x-term result on row 10; when the left x-term vanished, "0x"
// stands in place of the emptied left side.
void DrawWrongXTermResult(const Run& run, bool leftRemoved) {
  DrawEquation(ColorLightRed, 10, run.result);
  if (leftRemoved) WorkWrite(13, 10, "0x", ColorLightRed);
}

// Asks which x-term to add to both sides so that the right one vanishes. In 8x = 2x + 18, entry -2
// is right and gives 6x = 18, while -8 removes the left term instead. Unlike NumberStep it does
// not write current; after a right answer or a reveal, the simplified equation is in result.
bool XTermStep(Run& run) {
  const StepExercise& ex = run.exercise;
  const int c = RightXCoefficient(run.current);
  const int e = LeftXCoefficient(run.current);
  bool correct = false;
  int attempt = 0;
  // Declared outside the loop because the third wrong attempt is judged after it.
  int n = 0;
  do {
    ++attempt;
    correct = false;
    ShowOneOf(ex.xTermPrompts, true);
    ClearWorkRows(8, 10);
    DrawEquationWithXTermSlot(8, run.current);
    ShowStatusMessage(TypingStatus);
    SelectWorkWindow();
    MoveCursor(13, 8);
    ReadXTermBothSides(EntryLength, run.entry);
    if (Console().EscPressed) return false;

    n = NumberOfText(run.entry);
    // As in NumberStep, the right side's term is tested first, so equal x-terms on both sides
    // would count as right.
    if (n + c == 0) {
      correct = true;
      ShowPanel(ex.stepGood);
      RecordAttempt(run, true, attempt);
      TellJudged(run, XTermStepNumber, attempt, MistakeKind::None);
      AddXTermToBothSides(run.entry, run.current, run.result);
      if (!EnterStatusWait()) return false;
      if (ex.explainRightSteps) {
        if (!ExplainXTermStep(run)) return false;
      } else {
        WorkBlanks(2, 10, 34);
        ClearWorkRows(8, 14);
        DrawEquation(ColorYellow, 8, run.result);
        WorkBlanks(2, 12, 33);
      }
      if (!EnterStatusWait()) return false;
    } else if (attempt < AttemptsPerStep) {
      ShowPanel(n + e == 0 ? LeftXTermRemoved : ex.xTermHint);
      RecordAttempt(run, false, attempt);
      TellJudged(run, XTermStepNumber, attempt,
                 n + e == 0 ? MistakeKind::LeftXTermRemoved : MistakeKind::XTermStepHint);
      AddXTermToBothSides(run.entry, run.current, run.result);
      // Drawn after the hint panel, so the pupil sees the advice next to the equation that the
      // entry really produced.
      DrawWrongXTermResult(run, n + e == 0);
      if (!EnterStatusWait()) return false;
    }
  } while (!correct && attempt < AttemptsPerStep);

  if (!correct) {
    ShowPanel(StillWrong);
    RecordAttempt(run, false, attempt);
    TellJudged(run, XTermStepNumber, attempt, n + e == 0 ? MistakeKind::LeftXTermRemoved : MistakeKind::XTermStepHint);
    AddXTermToBothSides(run.entry, run.current, run.result);
    DrawWrongXTermResult(run, n + e == 0);
    if (!EnterStatusWait()) return false;
    ClearWorkRows(10, 12);
    // Cleared wider than the three typed characters, because the answer is rewritten with its x:
    // -10x takes four cells.
    WriteBlanks(13, 8, 5);
    WriteBlanks(32, 8, 6);
    const std::string right = Decimal(-c);
    WriteAt(13, 8, right + "x");
    WriteAt(33, 8, right + "x");
    ShowSignedPanel(XTermStepReveal, c);
    run.entry = right;
    // Needed for more than the display: until now result holds the outcome of the wrong entry, and
    // DivisionStep would take its coefficient from that.
    AddXTermToBothSides(run.entry, run.current, run.result);
    if (!ExplainXTermStepRevealed(run)) return false;
    if (!EnterStatusWait()) return false;
  }
  return true;
}

// ---- SolutionStep (exercise 3) ----

bool SolutionStep(Run& run, int x, int divisionAttempts) {
  // Entered once the divisor has been found; divisionAttempts tells how many tries that took. The
  // division and the solution together earn what one step earns elsewhere: divisor at attempt 1
  // gives 2 cells plus 1 here, at attempt 2 it gives 1 plus 1, and at attempt 3 it gives 1 and
  // nothing here. Wrong solutions add no red cells.
  bool right = false;
  for (int attempt = 1; attempt <= AttemptsPerStep && !right; ++attempt) {
    ShowPanel(SolutionPrompt);
    ShowStatusMessage(TypingStatus);
    ClearWorkRows(10, 15);  // the division template goes
    WriteAt(13, 10, " x   =  ?");
    MoveCursor(21, 10);
    ReadNumberEntry(EntryLength, run.entry);
    if (Console().EscPressed) return false;
    right = NumberOfText(run.entry) == x;
    if (right) {
      // A divisor found only at the third attempt leaves nothing to earn.
      if (divisionAttempts < AttemptsPerStep) RecordAttempt(run, true, AttemptsPerStep);
      TellJudged(run, SolutionStepNumber, attempt, MistakeKind::None);
      // The third equation's right answer is shown without the good sound, whether or not full
      // marks have just set off the fanfare.
      const bool lastEquation = run.equationNumber == EquationsPerRun;
      ShowClearedThenSounded(ColorBlue, lastEquation ? nullptr : PlayGoodSound, SolutionGoodLines);
    } else {
      const bool last = attempt == AttemptsPerStep;
      ShowClearedThenSounded(ColorRed, PlayHintSound, last ? PanelLines(SolutionStillWrongLines) : SolutionWrongLines);
      TellJudged(run, SolutionStepNumber, attempt, MistakeKind::SolutionWrong);
      // The third failure announces the answer instead of another try, and the reveal below
      // follows that Enter.
      ShowStatusMessage(last ? SolutionRevealStatus : EnterStatus);
      if (!Wait()) return false;
    }
  }
  if (!right) {
    ShowPanel(SolutionReveal, Decimal(x));
    ClearWorkRows(10, 15);
    WorkWrite(13, 10, " x   =  " + Decimal(x), ColorLightRed);
  }
  // Returns without waiting, as the status line and the key that end an equation belong to
  // RunStepExercise.
  return true;
}

// ---- DivisionStep ----

bool DivisionStep(Run& run) {
  // Asks for the divisor that turns ax = p into x = p / a. With 6x = 18, a is 6 and x is 3, and
  // only 6 is accepted. Exercise 3 continues in SolutionStep, whereas the other path shows x at
  // once.
  const StepExercise& ex = run.exercise;
  // Taken from result and not from current, which still has its x-term on the right after
  // XTermStep.
  const int16_t a = run.result.slot[4].value;
  const int16_t x = run.result.slot[9].value;
  bool correct = false;
  int attempt = 0;
  do {
    ++attempt;
    correct = false;
    SelectWorkWindow();
    DrawDoubleFrame(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, WorkWindow.y2);
    ClearWorkRows(8, 10);
    DrawReducedEquation(DivisionColumn, ReducedRow, a, x);
    DrawDivisionPrompt(DivisionColumn, DivisionRow, a, x);
    ShowOneOf(ex.divisionPrompts, true);
    ShowStatusMessage(TypingStatus);
    SelectWorkWindow();
    MoveCursor(DivisionColumn - 4, DivisionRow + 1);
    ReadDivisorBothSides(EntryLength, run.entry);
    if (Console().EscPressed) return false;

    const bool tryAgain = attempt < AttemptsPerStep;
    // Zero has to be sorted out before the remainder is taken, since a % 0 is undefined.
    if (IsTypedZero(run.entry)) {
      if (tryAgain) {
        ShowPanel(ZeroDivisor, Decimal(a));
        RecordAttempt(run, false, attempt);
        TellJudged(run, DivisionStepNumber, attempt, MistakeKind::ZeroDivisor);
      }
    } else {
      const int n = NumberOfText(run.entry);
      // Both tests together mean that the entry equals a. For a = 6, entry 4 leaves a remainder
      // (NotADivisor); 3 gives quotient 2 and -6 gives -1 (both OtherDivisor); 6 gives 1.
      correct = a % n == 0 && a / n == 1;
      if (!correct && tryAgain) {
        if (a % n != 0) {
          ShowOneOf(NotADivisor, false, run.entry);
          // Adds a line to the panel just drawn, so it must come before RecordAttempt, which
          // selects the work window.
          WriteAt(5, 9, ex.notADivisorTryAgain);
        } else {
          ShowOneOf(OtherDivisor, false);
          WriteAt(5, 9, ex.otherDivisorTryAgain);
        }
        RecordAttempt(run, false, attempt);
        TellJudged(run, DivisionStepNumber, attempt, a % n != 0 ? MistakeKind::NotADivisor : MistakeKind::OtherDivisor);
      }
    }

    if (correct) {
      ShowPanel(DivisionGood, run.entry);
      // Exercise 3 keeps a point back for the solution.
      RecordAttempt(run, true, ex.solutionStep ? std::min(attempt + 1, AttemptsPerStep) : attempt);
      TellJudged(run, DivisionStepNumber, attempt, MistakeKind::None);
      if (!EnterStatusWait()) return false;
      // Returning here makes the solution's outcome the step's own, so an Esc during SolutionStep
      // ends the exercise as well.
      if (ex.solutionStep) return SolutionStep(run, x, attempt);
      WorkWrite(13, AnswerRow, " x   =  " + Decimal(x));
      ShowSolutionFound(a, x);
    } else if (tryAgain) {
      if (!EnterStatusWait()) return false;
    } else {
      ShowPanel(StillWrong);
      RecordAttempt(run, false, attempt);
      // The zero test comes first again, because the remainder in the next condition is evaluated
      // only if it fails.
      TellJudged(run, DivisionStepNumber, attempt,
                 IsTypedZero(run.entry)             ? MistakeKind::ZeroDivisor
                 : a % NumberOfText(run.entry) != 0 ? MistakeKind::NotADivisor
                                                    : MistakeKind::OtherDivisor);
      ShowStatusMessage(DivisionRevealStatus);
      if (!Wait()) return false;
      WorkWrite(13, AnswerRow, " x   =  " + Decimal(x), ColorLightRed);
      DrawDivisionAnswer(DivisionColumn, DivisionRow, a, x);
      ShowDivisionReveal(a, x);
    }
  } while (!correct && attempt < AttemptsPerStep);
  // True after a reveal too: a failed division costs cells but does not stop the series.
  return true;
}

// ---- The exercise ----

void ShowIntroduction(const StepExercise& ex) {
  DrawBackdrop();
  OpenFramedWindow(14, 4, 66, ex.introBottomRow, ColorYellow, ColorBlue);
  WritePanelLines(ex.introLines);
  HideCursor();
}

void StartRun(Run& run) {
  // Resets the counters without drawing, so the window and the empty track have to be put on
  // screen afterwards to match.
  StartSeries(run.progress, run.tally);
  run.equationNumber = 0;
  OpenWorkWindow();
  // The track of the bar; the first cell lands one column left of it.
  SelectWorkWindow(ColorLightBlue);
  MoveCursor(6, 16);
  // Covers columns 6 to 31. The 27 cells of full marks start at column 5 and so end at column 31
  // as well.
  for (int i = 0; i < 26; ++i) WriteCode(177);
}

bool SolveEquation(Run& run) {
  OpenWindow(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, 19, ColorYellow, ColorBlue);
  SelectWorkWindow();
  GenerateEquation(10, run.current);
  // The equation's text is built only when there is a listener to receive it.
  if (LearningHeard())
    TellLearning({.kind = LearningEventKind::EquationStarted,
                  .exercise = run.exercise.number,
                  .equation = run.equationNumber,
                  .text = EquationText(run.current)});
  // The && stops at the first step that returns false, so nothing more is drawn or asked after
  // Esc.
  return NumberStep(run) && XTermStep(run) && DivisionStep(run);
}

}  // namespace

// The text arrays have internal linkage, so other files can reach them through these two names.
const PanelLines NumberGoalLines = NumberGoal;
const PanelLines XTermGoalLines = XTermGoal;

void RunStepExercise(ExerciseProgress& progress, const StepExercise& exercise) {
  // Lives until the function returns, by whichever path, so it spans the introduction as well as
  // all series.
  const LearningExerciseSpan span{exercise.number};
  ShowIntroduction(exercise);
  // Esc at the introduction leaves before StartRun, so the score and cells of an earlier run are
  // kept and the exercise is not marked active.
  if (!Wait()) return;
  ExerciseRun().ExerciseActive[exercise.number] = 1;
  TellLearning({.kind = LearningEventKind::ExerciseStarted, .exercise = exercise.number});
  Console().EscPressed = 0;
  Randomize();
  ShowTitleBox(exercise.title);
  // One Run serves all series; StartRun resets its counters, and each equation and entry is
  // overwritten as it is needed.
  Run run{exercise, progress, BarTally{}, 0, Equation{}, Equation{}, std::string{}};
  for (;;) {
    StartRun(run);
    TellLearning({.kind = LearningEventKind::SeriesStarted, .exercise = exercise.number, .value = EquationsPerRun});
    // The counter lives in the Run because the steps and their reports read it. It stands at 4
    // after the loop, until StartRun sets it back to 0.
    for (run.equationNumber = 1; run.equationNumber <= EquationsPerRun; ++run.equationNumber) {
      if (!SolveEquation(run)) return;
      TellLearning(
          {.kind = LearningEventKind::EquationEnded, .exercise = exercise.number, .equation = run.equationNumber});
      // After the last equation the question whether to go again takes the place of this wait.
      if (run.equationNumber < EquationsPerRun) {
        ShowStatusMessage(NextStatus);
        if (!Wait()) return;
      }
    }
    ShowStatusMessage(AgainStatus);
    const uint8_t key = ReadAllowedKey(Keys("JNjn"));
    // Esc is tested along with the key, so it counts as no. What remains is J or j, and the next
    // series then starts from score 0.
    if (Console().EscPressed || key == 'N' || key == 'n') return;
  }
}
