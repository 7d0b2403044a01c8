// The exercise menu and the score overview.
#pragma once
#include "exercises/progress.h"

void RunExerciseMenu();
void ShowExerciseMenu(char& choice);
void ShowScoreOverview();
