// Exercise 4: two equations ax + b = cx + d, each solved in four steps:
// rearrange the terms across the equals sign, add the numbers, add the
// x-terms, give the solution.
#include <string>
#include <string_view>

#include "exercises/display.h"
#include "exercises/entry.h"
#include "equation/equation.h"
#include "exercises/exercises.h"
#include "exercises/mistakes.h"
#include "exercises/movable_equation.h"
#include "equation/equation_text.h"
#include "platform/learning_events.h"
#include "console/placed_text.h"
#include "console/toolkit.h"

namespace {

constexpr int FullMarks = ExerciseOf(4).fullMarks;
constexpr int EquationsPerSeries = 2;
constexpr int AttemptsPerStep = 3;
// Each equation: the terms moved without a wrong move, then the three typed
// steps right at the first attempt.
constexpr int TypedStepsPerEquation = 3;
// The table gives 30 full marks, so this holds with MaxWrongMoves at 6: 2 * (6 + 3 * 3) = 30.
// Changing one of these numbers means changing another, or the row in the exercises' table, along
// with it.
static_assert(EquationsPerSeries * (MaxWrongMoves + TypedStepsPerEquation * AttemptsPerStep) == FullMarks,
              "every step right at once makes full marks");
constexpr int FieldLength = 3;
constexpr int PromptRow = 8;

constexpr std::string_view TypingStatus = "   Tik een getal in en druk op [Enter]  (F1=theorie)  ";
constexpr std::string_view EnterStatus = "                     Druk op [Enter]   ";
constexpr std::string_view SolvedStatus = "                    Druk op  [Enter]   ";
constexpr std::string_view NextStatus = "    Druk op [Enter] voor de volgende vergelijking";
constexpr std::string_view AgainStatus = "    Nog een keer 2 vergelijkingen oplossen? (J/N)";

const Exercise4Panel SortedExcellent{ColorYellow,
                                     ColorBlue,
                                     PanelSound::Good,
                                     {{{4, 4, " Uitstekend! "},
                                       {4, 6, " Je hebt de vergelijking "},
                                       {4, 7, " vereenvoudigd."},
                                       {4, 9, " In het rechterlid staan nu"},
                                       {4, 10, " alleen getallen en in het"},
                                       {4, 11, " linkerlid alleen x-termen."}}}};
// Shown instead of SortedExcellent once the wrong moves have used up the whole credit for
// rearranging; it states the same result without praise or sound.
const Exercise4Panel SortedPlain{ColorYellow,
                                 ColorBlue,
                                 PanelSound::None,
                                 {{{4, 5, " De vergelijking is vereen-"},
                                   {4, 6, " voudigd."},
                                   {4, 8, " In het rechterlid staan nu"},
                                   {4, 9, " alleen getallen en in het"},
                                   {4, 10, " linkerlid alleen x-termen."}}}};
// [0] when the second term is not negative, [1] when it is.
const Exercise4Panel AddNumbersPrompt[2] = {
    {ColorYellow,
     ColorBlue,
     PanelSound::None,
     {{{7, 5, "Tel de getallen in het "}, {7, 6, "rechterlid bij elkaar op."}}}},
    {ColorYellow,
     ColorBlue,
     PanelSound::None,
     {{{7, 5, "Trek de getallen in het"}, {7, 6, "rechterlid van elkaar af."}}}},
};
// Indexed as AddNumbersPrompt is, here by the sign of the x-term in slot 2: 6x - 4x gets the text
// about subtracting.
const Exercise4Panel AddXTermsPrompt[2] = {
    {ColorYellow,
     ColorBlue,
     PanelSound::None,
     {{{7, 5, "Tel de x-termen in het "}, {7, 6, "linkerlid bij elkaar op."}}}},
    {ColorYellow,
     ColorBlue,
     PanelSound::None,
     {{{7, 5, "Trek de x-termen in het "}, {7, 6, "linkerlid van elkaar af."}}}},
};
const Exercise4Panel SumGood{
    ColorYellow, ColorBlue, PanelSound::GoodBelowFullMarks, {{{7, 5, "Goed!                  "}}}};
// The last solution of a series is the point where the bar can reach full marks, so this panel has
// to leave the sound to the full-marks tune in that case.
const Exercise4Panel SolutionGood{
    ColorYellow, ColorBlue, PanelSound::GoodBelowFullMarks, {{{7, 5, "Heel goed!                  "}}}};
// Answers the first and second wrong attempts at a step. The third gets AnswerShown or
// SolutionShown, which give the answer away.
const Exercise4Panel TryAgain{ColorYellow,
                              ColorRed,
                              PanelSound::Hint,
                              {{{5, 5, "Fout!                  "}, {5, 7, "Probeer het nog maar een keer."}}}};
const Exercise4Panel AnswerShown{
    ColorYellow,
    ColorRed,
    PanelSound::Wrong,
    {{{7, 5, "Helaas nog steeds Fout! "}, {7, 7, "Het goede antwoord staat "}, {7, 8, "hiernaast.            "}}}};
// The solution itself follows the line at (7, 9).
const Exercise4Panel SolutionShown{ColorYellow,
                                   ColorRed,
                                   PanelSound::Wrong,
                                   {{{7, 5, "Helaas nog steeds Fout! "},
                                     {7, 7, "Het goede antwoord is"},
                                     {7, 11, "Dit is de oplossing."},
                                     {7, 9, "    x  =  "}}}};
const Exercise4Panel SolutionPrompt{ColorYellow, ColorBlue, PanelSound::None, {{{7, 5, "Wat is de oplossing?  "}}}};
const Exercise4Panel SolutionRecap{
    ColorYellow,
    ColorBlue,
    PanelSound::None,
    {{{5, 4, "Hiernaast staat nog eens weer-"}, {5, 5, "gegeven hoe de vergelijking is"}, {5, 6, "opgelost. "}}}};

// The rearranged equation: x-terms in slots 1 and 2, numbers in 4 and 5.
int XTermSum(const Equation& sorted) { return sorted.slot[1].value + sorted.slot[2].value; }
// Both sums hold only after TermsSorted has been met. For example 6x + 3 = 4x + 13 is rearranged
// to 6x - 4x = 13 - 3, which gives 2 for the x-terms and 10 for the numbers. The two terms on a
// side may stand in either order.
int NumberSum(const Equation& sorted) { return sorted.slot[4].value + sorted.slot[5].value; }

// The sign becomes the operator and the digits come from the absolute value, so 13 and -3 read "13
// - 3" and not "13 + -3". Zero counts as positive.
void WriteSecondTerm(std::string& text, int value) {
  text += value >= 0 ? " + " : " - ";
  text += std::to_string(value >= 0 ? value : -value);
}

// "p + q =  ? " at (17, 8), the cursor left on the "?".
void ShowNumberSumPrompt(int color, const Equation& sorted) {
  SelectWorkWindow(color);
  WriteBlanks(6, PromptRow, 31);
  std::string text = std::to_string(sorted.slot[4].value);
  WriteSecondTerm(text, sorted.slot[5].value);
  text += " =  ? ";
  WriteAt(17, PromptRow, text);
  // The text ends in "? ", so the cursor stands two columns past the question mark. Reading its
  // position copes with sums of different lengths.
  MoveCursor(CursorColumn() - 2, PromptRow);
}

// "c1x + c2x =  ? x" at (10, 8), a coefficient 1 shown as x alone; the cursor
// is left where the prompt ends, three columns behind its "?".
void ShowXTermSumPrompt(int color, const Equation& sorted) {
  constexpr int first = 10;
  constexpr int last = 22;  // of the columns where a lone 1 is blanked
  SelectWorkWindow(color);
  std::string text = std::to_string(sorted.slot[1].value) + "x";
  WriteSecondTerm(text, sorted.slot[2].value);
  text += "x =  ? x";
  WriteAt(first, PromptRow, text);
  // Taken before the loop below, because each WriteAt there moves the cursor away from the end of
  // the prompt.
  const int end = CursorColumn();
  SetTextColor(ColorBlue);
  for (int column = first; column <= last && column - first < static_cast<int>(text.size()); ++column) {
    const size_t i = static_cast<size_t>(column - first);
    if (text[i] == '1' && (i + 1 >= text.size() || text[i + 1] != '0')) WriteAt(column, PromptRow, " ");
  }
  SetTextColor(color);
  MoveCursor(end, PromptRow);
}

// The order is relied on in three places: the value indexes WrongSumKinds, value + 2 is the step
// number in the learning events (Numbers is 0 and reports 2), and SolveEquation runs the steps in
// this order.
enum class Step { Numbers, XTerms, Solution };
// A wrong answer's kind for a teacher's report, by step.
constexpr MistakeKind WrongSumKinds[] = {MistakeKind::WrongNumberSum, MistakeKind::WrongXTermSum,
                                         MistakeKind::WrongSolution};

int Expected(Step step, const Equation& sorted) {
  switch (step) {
    case Step::Numbers:
      return NumberSum(sorted);
    case Step::XTerms:
      return XTermSum(sorted);
    case Step::Solution:
      break;
  }
  // Slot 9 holds the x the equation was built from. Rearranging swaps terms within the line and
  // leaves this slot alone, so it is still the solution afterwards.
  return sorted.slot[9].value;
}

// The prompt of a step in the work window, the cursor on its "?".
void ShowStepPrompt(Step step, int color, const Equation& sorted) {
  switch (step) {
    case Step::Numbers:
      ShowNumberSumPrompt(color, sorted);
      break;
    case Step::XTerms:
      ShowXTermSumPrompt(color, sorted);
      // The prompt ends in "? x", so its question mark is three columns back from the end.
      MoveCursor(CursorColumn() - 3, PromptRow);
      break;
    case Step::Solution:
      SelectWorkWindow(color);
      WriteAt(15, PromptRow, "x   =  ?");
      MoveCursor(22, PromptRow);
      break;
  }
}

// A found sum replaces its side of the line on row 5.
void WriteSumOnLine(Step step, std::string_view sum) {
  SelectWorkWindow();
  // The line starts in column 3 with six columns per slot, and the equals sign is the fifth
  // character of slot 3, in column 19. Blanking 22 to 36 or 2 to 17 therefore clears one side and
  // leaves the sign standing.
  if (step == Step::Numbers) {
    WriteBlanks(22, 5, 15);
    WriteAt(23, 5, sum);
  } else {
    WriteBlanks(2, 5, 16);
    WriteAt(12, 5, std::string(sum) + "x");
  }
}

void BlankPromptRow(int color = ColorYellow) {
  SelectWorkWindow(color);
  WriteBlanks(2, PromptRow, 34);
}

// The prompt again in a colour, with the answer over its "?".
void ShowPromptAnswered(Step step, int color, const Equation& sorted, std::string_view answer) {
  // Works because ShowStepPrompt leaves the cursor on the question mark, so the answer starts
  // exactly there and overwrites it.
  ShowStepPrompt(step, color, sorted);
  WriteText(answer);
}

// The earlier the right answer, the more cells it is worth: 3 at the first attempt, 2 at the
// second, 1 at the third. A wrong answer is passed on with 1 cell and right set to false.
void RecordStepAttempt(ExerciseProgress& progress, BarTally& tally, bool right, int attempt) {
  RecordBarAttempt(progress, tally, right ? AttemptsPerStep + 1 - attempt : 1, right, FullMarks);
}

// Steps 2 to 4, up to three attempts each. Returns false on Esc; solvedRight
// tells whether the pupil found the answer.
bool RunTypedStep(Step step, ExerciseProgress& progress, BarTally& tally, const Equation& sorted, bool& solvedRight) {
  const Exercise4Panel& prompt = step == Step::Numbers  ? AddNumbersPrompt[sorted.slot[5].value < 0]
                                 : step == Step::XTerms ? AddXTermsPrompt[sorted.slot[2].value < 0]
                                                        : SolutionPrompt;
  const int expected = Expected(step, sorted);
  for (int attempt = 1; attempt <= AttemptsPerStep; ++attempt) {
    ShowExercise4Panel(prompt, progress);
    ShowWideStatusMessage(TypingStatus);
    // The number prompt blanks its own part of the row, while the other two would be written over
    // what the previous step left there.
    if (step != Step::Numbers) BlankPromptRow();
    ShowStepPrompt(step, ColorYellow, sorted);
    std::string typed;
    if (step == Step::XTerms) {
      ReadXCoefficientField(FieldLength, typed);
    } else {
      ReadNumberField(FieldLength, typed);
    }
    // Esc is tested before the judging, so an entry that was broken off is neither scored nor
    // reported.
    if (Console().EscPressed) return false;
    // Overwritten at each attempt and each step. After the last step it therefore tells about the
    // solution alone, and that is the value ShowSummary receives.
    solvedRight = NumberOfText(typed) == expected;
    if (solvedRight) {
      if (step != Step::Solution) {
        WriteSumOnLine(step, typed);
        // The blanks after the x wipe the rest of the prompt's own "? x", which a short answer
        // would otherwise leave visible.
        ShowPromptAnswered(step, ColorLightGrey, sorted, step == Step::XTerms ? typed + "x        " : typed);
        HideCursor();
      }
      // Recording comes before the event and the panel: the event carries the new bar and score,
      // and the panel's sound depends on whether the score has reached full marks.
      RecordStepAttempt(progress, tally, true, attempt);
      TellLearning({.kind = LearningEventKind::StepJudged,
                    .exercise = 4,
                    .step = static_cast<int>(step) + 2,
                    .attempt = attempt,
                    .typed = typed,
                    .right = true,
                    .bar = tally.BarPosition,
                    .score = progress.Score});
      ShowExercise4Panel(step == Step::Solution ? SolutionGood : SumGood, progress);
      ShowWideStatusMessage(step == Step::Solution ? SolvedStatus : EnterStatus);
      WaitForEnterKey();
      return !Console().EscPressed;
    }
    RecordStepAttempt(progress, tally, false, attempt);
    TellLearning({.kind = LearningEventKind::StepJudged,
                  .exercise = 4,
                  .step = static_cast<int>(step) + 2,
                  .attempt = attempt,
                  .typed = typed,
                  .mistake = WrongSumKinds[static_cast<int>(step)],
                  .bar = tally.BarPosition,
                  .score = progress.Score});
    // After the third wrong attempt the loop simply ends, with solvedRight false, and the code
    // below shows the answer.
    if (attempt < AttemptsPerStep) {
      ShowExercise4Panel(TryAgain, progress);
      ShowWideStatusMessage(EnterStatus);
      WaitForEnterKey();
      if (Console().EscPressed) return false;
      BlankPromptRow();
    }
  }
  if (step == Step::Solution) {
    ShowExercise4Panel(SolutionShown, progress);
    // The panel's last line, "    x  =  ", starts in column 7 and is ten characters long, so the
    // value goes in column 17. This must come before ShowWideStatusMessage, which selects another
    // window.
    MoveCursor(17, 9);
    WriteNumber(expected);
    HideCursor();
  } else {
    ShowExercise4Panel(AnswerShown, progress);
    const std::string sum = std::to_string(expected);
    // The correct sum goes on the line even though the pupil did not find it, so the next step
    // starts from a true equation.
    WriteSumOnLine(step, sum);
    BlankPromptRow(ColorLightRed);
    ShowPromptAnswered(step, ColorLightRed, sorted, sum);
  }
  ShowWideStatusMessage(EnterStatus);
  WaitForEnterKey();
  return !Console().EscPressed;
}

// The equation as generated and as rearranged, then ax = p, x = p over a and
// the solution.
void ShowSummary(const Equation& generated, const Equation& sorted, bool solvedRight) {
  // An empty progress will do, since SolutionRecap has no sound and the score is read only for
  // GoodBelowFullMarks.
  ShowExercise4Panel(SolutionRecap, {});
  SelectWorkWindow();
  for (int row = 5; row <= 10; ++row) WriteBlanks(2, row, 34);
  // With Highlight::None the selected position is not used, so 0 can be passed for it.
  DrawMovableEquation(3, 4, Highlight::None, 0, generated);
  DrawMovableEquation(3, 6, Highlight::None, 0, sorted);
  SelectWorkWindow();
  // From here the working is written out under the two equations. For 6x + 3 = 4x + 13 it reads 2x
  // = 10 on row 8, then x = 10 over 2 on rows 10 to 12, then x = 5 on row 14.
  MoveCursor(13, 8);
  WriteNumber(XTermSum(sorted));
  WriteText("x");
  WriteAt(19, 8, "=");
  MoveCursor(24, 8);
  WriteNumber(NumberSum(sorted));
  MoveCursor(24, 10);
  WriteNumber(NumberSum(sorted));
  // The choice affects only the left end of the fraction bar, column 23 or 22. Both bars end in
  // column 26 and cover column 24, where the numbers above and below begin.
  WriteAt(14, 11, solvedRight ? " x   =   ────" : " x   =  ─────");
  MoveCursor(24, 12);
  WriteNumber(XTermSum(sorted));
  WriteAt(14, 14, " x   =  ");
  WriteNumber(sorted.slot[9].value);
}

// One equation from its generation to its summary. Returns false on Esc.
bool SolveEquation(ExerciseProgress& progress, BarTally& tally) {
  ClearWorkRows(3, 15);
  // The 3 is the slot of the equals sign in a fresh equation and the 0 is the count of wrong
  // moves. ChooseTerm looks the position up again before using it.
  Rearranging r{{}, 3, 0, progress, tally};
  GenerateMovableEquation(10, r.equation);
  if (LearningHeard())
    TellLearning({.kind = LearningEventKind::EquationStarted, .exercise = 4, .text = MovableEquationText(r.equation)});
  // MoveTerm changes r.equation in place, so the summary needs this copy, taken before the first
  // move.
  const Equation generated = r.equation;
  ClearWorkRows(1, 11);
  DrawDoubleFrame(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, WorkWindow.y2);

  // Step 1: at least two moves, then until the equation is sorted.
  for (int moves = 1;; ++moves) {
    ChooseTerm(r);
    if (Console().EscPressed) return false;
    MoveTerm(r);
    if (Console().EscPressed) return false;
    // A fresh equation has an x-term and a number on each side. One number has to go right and one
    // x-term left, so a single moved term cannot sort it.
    if (moves > 1 && TermsSorted(r.equation)) break;
  }
  const Equation sorted = r.equation;
  // Two wrong moves leave 6 - 2 = 4 cells to earn here. From six on there is nothing left, so no
  // right attempt is recorded and the event reports TooManyWrongMoves.
  if (r.WrongMoveCount < MaxWrongMoves) {
    RecordRearrangingAttempt(r, true);
    ShowExercise4Panel(SortedExcellent, progress);
  } else {
    ShowExercise4Panel(SortedPlain, progress);
  }
  TellLearning({.kind = LearningEventKind::StepJudged,
                .exercise = 4,
                .step = MoveStepNumber,
                .attempt = r.WrongMoveCount + 1,
                .right = r.WrongMoveCount < MaxWrongMoves,
                .mistake = r.WrongMoveCount < MaxWrongMoves ? MistakeKind::None : MistakeKind::TooManyWrongMoves,
                .bar = tally.BarPosition,
                .score = progress.Score});
  ShowWideStatusMessage(EnterStatus);
  // Draws the line again without the highlight of the term moved last; WriteSumOnLine later
  // replaces its sides one at a time on this same row.
  DrawMovableEquation(3, 5, Highlight::None, r.selected, sorted);
  HideCursor();
  WaitForEnterKey();
  if (Console().EscPressed) return false;

  bool solvedRight = false;
  for (const Step step : {Step::Numbers, Step::XTerms, Step::Solution}) {
    if (!RunTypedStep(step, progress, tally, sorted, solvedRight)) return false;
  }
  ShowSummary(generated, sorted, solvedRight);
  return true;
}

constexpr PlacedLine IntroductionText[] = {
    {7, 4, "In oefening 4 ga je twee eerstegraads-"},
    {7, 5, "vergelijkingen oplossen."},
    {7, 7, "De vergelijkingen hebben de vorm "},
    {7, 9, "        ax + b = cx + d "},
    {7, 11, "Je kunt hier termen naar het andere"},
    {7, 12, "lid overbrengen, maar dan moet je wel"},
    {7, 13, "het teken veranderen."},
    {7, 15, "Druk op [Enter] om te beginnen."},
};

void ShowIntroduction() {
  DrawBackdrop();
  OpenFramedWindow(14, 4, 66, 21, ColorYellow, ColorBlue);
  DrawPlacedLines(IntroductionText);
  HideCursor();
}

// The bar is on row 16, below the rows 1 to 15 that are cleared for each equation, so it stays on
// screen through the whole series.
void DrawEmptyBar() {
  SelectWorkWindow(ColorLightBlue);
  MoveCursor(5, 16);
  for (int i = 0; i < BarCells; ++i) WriteCode(177);
}

}  // namespace

void RunExercise4(ExerciseProgress& progress) {
  // Needs a name to live until whichever return ends the run; an unnamed temporary would be
  // destroyed at the end of this statement.
  const LearningExerciseSpan span{4};
  ShowIntroduction();
  WaitForEnterKey();
  if (Console().EscPressed) return;
  // Set after the introduction, so a pupil who leaves there with Esc has not made the exercise
  // active.
  ExerciseRun().ExerciseActive[4] = 1;
  TellLearning({.kind = LearningEventKind::ExerciseStarted, .exercise = 4});
  Console().EscPressed = 0;
  Randomize();
  ShowTitleBox("     Oefening 4");
  for (;;) {
    // A new tally for each series: answering J starts the bar again from the beginning.
    BarTally tally;
    StartSeries(progress, tally);
    TellLearning({.kind = LearningEventKind::SeriesStarted, .exercise = 4, .value = EquationsPerSeries});
    OpenWorkWindow();
    DrawEmptyBar();
    ClearWorkRows(1, 15);
    for (int equation = 1; equation <= EquationsPerSeries; ++equation) {
      if (!SolveEquation(progress, tally)) return;
      TellLearning({.kind = LearningEventKind::EquationEnded, .exercise = 4, .equation = equation});
      const bool last = equation == EquationsPerSeries;
      ShowWideStatusMessage(last ? AgainStatus : NextStatus);
      // After the last equation there is no wait for Enter, because the status line already asks
      // the J/N question that the key read below answers.
      if (!last) {
        WaitForEnterKey();
        if (Console().EscPressed) return;
      }
    }
    const uint8_t key = ReadAllowedKey(Keys("JNjn"));
    // Esc has to be tested before the key is looked at, since anything other than N starts another
    // series.
    if (Console().EscPressed) return;
    if (key == 'N' || key == 'n') return;
  }
}
