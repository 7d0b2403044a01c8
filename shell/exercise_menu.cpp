/*
 * Runs the exercise menu as a loop: draw the menu, read a key, run the chosen exercise or the
 * score overview, and draw again until Esc. The Progress records handed to the exercises supply
 * the scores that colour the entries and the cells that the overview draws as bars. Exercises are
 * numbered from 1.
 */
#include "shell/exercise_menu.h"

#include "exercises/exercises.h"
#include "console/toolkit.h"

namespace {

bool HasFullMarks(int exercise) { return ExerciseRun().Progress[exercise].Score >= ExerciseOf(exercise).fullMarks; }

// Asks for equality where HasFullMarks accepts more, so one score above its full marks keeps entry
// 5 yellow.
bool AllExactlyFullMarks() {
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) {
    if (ExerciseRun().Progress[exercise].Score != ExerciseOf(exercise).fullMarks) return false;
  }
  return true;
}

// One overview row: the shade under the name, the bar over it, the name on top.
void DrawOverviewRow(int exercise, int row) {
  const int shownCells = ExerciseOf(exercise).fullMarks;  // the bar as long as its full marks
  SetTextColor(9);
  MoveCursor(9, row);
  WriteText(ExerciseOf(exercise).title);
  WriteText("   ");
  for (int i = 0; i < shownCells; ++i) WriteCode(177);
  // The bar puts a cell in each column from 22, so cell 28 lands on column 49, where the blanks
  // below begin.
  DrawProgressBar(22, row, ExerciseRun().Progress[exercise].Cells);
  // A 27-point exercise hides the bar's last three cells (and one column more).
  if (shownCells < BarCells) WriteAt(49, row, "    ");
  SetTextColor(14);
  MoveCursor(9, row);
  WriteText(ExerciseOf(exercise).title);
}

}  // namespace

void ShowExerciseMenu(char& choice) {
  // Cleared on entry, so an Esc pressed inside an exercise doesn't close this menu as well.
  Console().EscPressed = 0;
  DrawBackdrop();
  OpenFramedWindow(17, 3, 70, 21, 14, 1);
  WriteAt(8, 3, "      Kies:");
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) {
    SetTextColor(HasFullMarks(exercise) ? 7 : 14);
    WriteAt(14, ExerciseOf(exercise).menuRow, ExerciseOf(exercise).menuEntry);
  }
  SetTextColor(AllExactlyFullMarks() ? 7 : 14);
  WriteAt(14, 14, "5   =  Overzicht");
  SetTextColor(14);
  WriteAt(8, 16, "    [Esc] =  Terug naar het hoofdmenu");
  HideCursor();
  choice = static_cast<char>(ReadAllowedKey(Keys("12345")));
}

void ShowScoreOverview() {
  DrawBackdrop();
  OpenFramedWindow(9, 3, 67, 21, 14, 1);
  WriteAt(9, 3, "Overzicht van de scores:");
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) DrawOverviewRow(exercise, 5 + 2 * exercise);
  SetTextColor(14);
  WriteAt(9, 16, "[Esc] =  Terug");
  HideCursor();
  Console().EscPressed = 0;
  ReadAllowedKey(Keys({KeyEnter}));
}

void RunExerciseMenu() {
  for (;;) {
    // Cleared each round, so a flag from the last exercise can't outlast it.
    for (int exercise = 1; exercise <= ExerciseCount; ++exercise) ExerciseRun().ExerciseActive[exercise] = 0;
    char choice = 0;
    ShowExerciseMenu(choice);
    // Esc is told by the flag, not by choice, so it is tested first.
    if (Console().EscPressed == 1) return;
    switch (choice) {
      case '1':
        RunExercise1(ExerciseRun().Progress[1]);
        break;
      case '2':
        RunExercise2(ExerciseRun().Progress[2]);
        break;
      case '3':
        RunExercise3(ExerciseRun().Progress[3]);
        break;
      case '4':
        RunExercise4(ExerciseRun().Progress[4]);
        break;
      case '5':
        ShowScoreOverview();
        break;
      default:
        break;
    }
  }
}
