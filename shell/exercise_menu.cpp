#include "shell/exercise_menu.h"

ExerciseProgress Progress[ExerciseCount + 1] = {};
uint8_t ExerciseActive[ExerciseCount + 1] = {};

void RunExerciseMenu() {}
