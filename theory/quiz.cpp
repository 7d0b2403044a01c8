#include "theory/theory.h"

void RunTheoryQuiz(int16_t&) {}
