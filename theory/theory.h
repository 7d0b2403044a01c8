// Theory pages, program instructions and the theory quiz.
#pragma once
#include <cstdint>

// Right answers in the last theory quiz.
extern int16_t TheoryQuizScore;

void RunTheoryMenu();
void ShowInstructions();
