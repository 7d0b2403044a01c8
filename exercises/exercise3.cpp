#include "exercises/exercises.h"

void RunExercise3(ExerciseProgress&) {}
