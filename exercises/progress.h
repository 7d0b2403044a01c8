// The exercises' progress: each exercise's score and bar, and which one runs.
#pragma once
#include <cstdint>

#include "platform/run.h"

constexpr int BarCells = 30;
constexpr int ExerciseCount = 4;

// Bar cell codes; any other code draws like BarCellOpen.
enum BarCellCode : int16_t {
  BarCellOpen = 0,       // not yet reached in the current run
  BarCellUnstarted = 2,  // exercise not run yet: nothing is drawn
  BarCellWrong = 4,      // a result without points
  BarCellRight = 9,      // a result that earned points
};

struct ExerciseProgress {
  int16_t Score;
  int16_t Cells[BarCells + 1];  // cell codes at 1..30
};

// The exercises' part of a run: records and flags of exercises 1..4
// (index 0 unused).
struct ExerciseState {
  ExerciseProgress Progress[ExerciseCount + 1] = {};
  uint8_t ExerciseActive[ExerciseCount + 1] = {};
};
inline ExerciseState& ExerciseRun() { return CurrentRun().Get<ExerciseState>(); }

// Draws cells[1..30] from (x, y) of the current window; leaves the text
// colour at the last one set.
void DrawProgressBar(int x, int y, const int16_t* cells);
