// How an exercise fills its progress bar and score, attempt by attempt.
//
// The bar lies on row 16 of the work window from column 5, one cell a
// column. Each judged attempt adds a run of full blocks (light blue for a
// right answer, red for a wrong one) at 5 + BarPosition; a right answer adds
// as many points as cells, a wrong one as many to WrongAttempts. Cells still
// 0 up to BarPosition take the attempt's code (9 right, 4 wrong), so Cells
// always mirrors the bar on screen (ShowTheoryHelp redraws it from there).
// Full marks play a rising fanfare over the bar, all-wrong a falling one.
#pragma once
#include "exercises/progress.h"

// The counters of one series.
struct BarTally {
  int BarPosition = 0;    // cells filled in this series
  int WrongAttempts = 0;  // cells filled by wrong answers in this series
};

// A new series: Score 0, all 30 cells 0, both counters 0. Draws nothing.
void StartSeries(ExerciseProgress& progress, BarTally& tally);

// One judged attempt, the whole pattern: work window yellow on blue and its
// frame again; AddBarCells; HideCursor; then the fanfare when Score or
// WrongAttempts has just reached fullMarks (30 for exercises 1 and 4, 27 for
// 2 and 3). Leaves the work window selected.
void RecordBarAttempt(ExerciseProgress& progress, BarTally& tally, int cells, bool right, int fullMarks);

// The pieces, for exercises that add cells one at a time.
// Writes `cells` blocks at (5 + BarPosition, 16) of the work window and
// updates BarPosition, Score or WrongAttempts, and Cells.
void AddBarCells(ExerciseProgress& progress, BarTally& tally, int cells, bool right);
// Redraws the empty 30-cell bar, then fills it in ten groups of three with a
// tone per group: rising from 200 Hz (76 ms steps) in light blue when right,
// falling from 900 Hz (30 ms steps) in red otherwise. Tones need SoundOn.
void PlayBarFanfare(bool right);
