#include "theory/theory.h"

int16_t TheoryQuizScore = 0;

void RunTheoryMenu() {}
void ShowTheoryMenu(char& choice) { choice = 27; }
void BrowseTheory() {}
void ShowTheoryPage(char& key, int) { key = 27; }
