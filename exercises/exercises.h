// The four guided exercises. Each resets its progress when a run starts and
// writes it after every judged attempt.
#pragma once
#include "exercises/progress.h"

void RunExercise1(ExerciseProgress& progress);
void RunExercise2(ExerciseProgress& progress);
void RunExercise3(ExerciseProgress& progress);
void RunExercise4(ExerciseProgress& progress);
