// Theory pages, program instructions and the theory quiz.
#pragma once
#include <cstdint>

// Right answers in the last theory quiz.
extern int16_t TheoryQuizScore;

// Theory menu and pages.
void RunTheoryMenu();
void ShowTheoryMenu(char& choice);
void BrowseTheory();
void ShowTheoryPage(char& key, int page);

// The quiz of nine questions.
void RunTheoryQuiz(int16_t& quizScore);

// Program instructions.
void ShowInstructions();
