#include "theory/theory.h"

int16_t TheoryQuizScore = 0;

void RunTheoryMenu() {}
