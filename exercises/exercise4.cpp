#include "exercises/exercises.h"

void RunExercise4(ExerciseProgress&) {}
