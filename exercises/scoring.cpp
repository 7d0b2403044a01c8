/*
 * Turns judged attempts into blocks on screen, points and wrong counts. RecordBarAttempt redraws
 * the frame, lets AddBarCells update the caller's record and tally, then compares the totals with
 * full marks; StartSeries must have reset both beforehand.
 */
#include "exercises/scoring.h"

#include "exercises/display.h"
#include "console/toolkit.h"

namespace {

constexpr int BarColumn = 5;
constexpr int BarRow = 16;

}  // namespace

void StartSeries(ExerciseProgress& progress, BarTally& tally) {
  progress.Score = 0;
  for (int cell = 1; cell <= BarCells; ++cell) progress.Cells[cell] = BarCellOpen;
  tally = {};
}

void AddBarCells(ExerciseProgress& progress, BarTally& tally, int cells, bool right) {
  SelectWorkWindow(right ? ColorLightBlue : ColorRed);
  MoveCursor(BarColumn + tally.BarPosition, BarRow);
  for (int i = 0; i < cells; ++i) WriteCode(219);
  tally.BarPosition += cells;
  if (right) {
    progress.Score = static_cast<int16_t>(progress.Score + cells);
  } else {
    tally.WrongAttempts += cells;
  }
  // Only open cells take the new code, so earlier attempts keep theirs: after 3 right cells, 1
  // wrong cell changes just cell 4.
  for (int cell = 1; cell <= tally.BarPosition && cell <= BarCells; ++cell) {
    if (progress.Cells[cell] == BarCellOpen) progress.Cells[cell] = right ? BarCellRight : BarCellWrong;
  }
}

void PlayBarFanfare(bool right) {
  const int firstHz = right ? 200 : 900;
  const int stepHz = right ? 60 : -70;
  const int stepMs = right ? 76 : 30;
  SelectWorkWindow(ColorLightBlue);
  MoveCursor(BarColumn, BarRow);
  for (int i = 0; i < BarCells; ++i) WriteCode(177);
  Tone(firstHz);
  CalibratedDelay(stepMs);
  NoSound();
  for (int i = 1; i <= 10; ++i) {
    SelectWorkWindow(right ? ColorLightBlue : ColorRed);
    // Group 1 starts at column 5 and group 10 at column 32, so the blocks cover columns 5 to 34.
    MoveCursor(3 * i + 2, BarRow);
    for (int k = 0; k < 3; ++k) WriteCode(219);
    HideCursor();
    // The last tone is 800 Hz when right (200 + 60 * 10) and 200 Hz when wrong (900 - 70 * 10).
    Tone(firstHz + stepHz * i);
    CalibratedDelay(stepMs);
    NoSound();
  }
}

void RecordBarAttempt(ExerciseProgress& progress, BarTally& tally, int cells, bool right, int fullMarks) {
  SelectWorkWindow();
  DrawDoubleFrame(WorkWindow.x1, WorkWindow.y1, WorkWindow.x2, WorkWindow.y2);
  AddBarCells(progress, tally, cells, right);
  HideCursor();
  SelectWorkWindow();
  if (progress.Score == fullMarks) {
    PlayBarFanfare(true);
  } else if (tally.WrongAttempts == fullMarks) {
    PlayBarFanfare(false);
  }
  SelectWorkWindow();
}
