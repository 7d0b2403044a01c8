#include "shell/exercise_menu.h"

#include "exercises/exercises.h"
#include "console/toolkit.h"

namespace {

// Full marks of exercises 1..4, and the length of each overview bar.
constexpr int16_t FullMarks[ExerciseCount + 1] = {0, 30, 27, 27, 30};

struct MenuEntry {
  int row;
  const char* text;
};

constexpr MenuEntry ExerciseEntries[ExerciseCount + 1] = {
    {0, ""}, {6, "1   =  Oefening 1"}, {8, "2   =  Oefening 2"}, {10, "3   =  Oefening 3"}, {12, "4   =  Oefening 4"},
};

bool HasFullMarks(int exercise) { return Exercises().Progress[exercise].Score >= FullMarks[exercise]; }

bool AllExactlyFullMarks() {
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) {
    if (Exercises().Progress[exercise].Score != FullMarks[exercise]) return false;
  }
  return true;
}

// One overview row: the shade under the name, the bar over it, the name on top.
void DrawOverviewRow(int exercise, int row) {
  const int shownCells = FullMarks[exercise] == 30 ? 30 : 27;
  SetTextColor(9);
  MoveCursor(9, row);
  WriteText("Oefening ");
  WriteNumber(exercise);
  WriteText("   ");
  for (int i = 0; i < shownCells; ++i) WriteCode(177);
  DrawProgressBar(22, row, Exercises().Progress[exercise].Cells);
  // A 27-point exercise hides the bar's last three cells (and one column more).
  if (shownCells < BarCells) WriteAt(49, row, "    ");
  SetTextColor(14);
  MoveCursor(9, row);
  WriteText("Oefening ");
  WriteNumber(exercise);
}

}  // namespace

void ShowExerciseMenu(char& choice) {
  Console().EscPressed = 0;
  DrawBackdrop();
  OpenFramedWindow(17, 3, 70, 21, 14, 1);
  WriteAt(8, 3, "      Kies:");
  for (int exercise = 1; exercise <= ExerciseCount; ++exercise) {
    SetTextColor(HasFullMarks(exercise) ? 7 : 14);
    WriteAt(14, ExerciseEntries[exercise].row, ExerciseEntries[exercise].text);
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
    for (int exercise = 1; exercise <= ExerciseCount; ++exercise) Exercises().ExerciseActive[exercise] = 0;
    char choice = 0;
    ShowExerciseMenu(choice);
    if (Console().EscPressed == 1) return;
    switch (choice) {
      case '1':
        RunExercise1(Exercises().Progress[1]);
        break;
      case '2':
        RunExercise2(Exercises().Progress[2]);
        break;
      case '3':
        RunExercise3(Exercises().Progress[3]);
        break;
      case '4':
        RunExercise4(Exercises().Progress[4]);
        break;
      case '5':
        ShowScoreOverview();
        break;
      default:
        break;
    }
  }
}
