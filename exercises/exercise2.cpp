#include "exercises/exercises.h"

void RunExercise2(ExerciseProgress&) {}
