#include "exercises/exercises.h"

void RunExercise1(ExerciseProgress&) {}
