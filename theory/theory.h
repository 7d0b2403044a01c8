// Theory pages, program instructions and the theory quiz.
#pragma once
#include <cstdint>

#include "platform/run.h"

// The theory's part of a run.
struct TheoryState {
  int16_t TheoryQuizScore = 0;  // right answers in the last theory quiz
  int16_t QuizRight = 0;
  int16_t QuizWrong = 0;
  // The score the running quiz counts in: the caller's, TheoryQuizScore at first.
  int16_t* QuizScore = &TheoryQuizScore;
  TheoryState() = default;
  TheoryState(const TheoryState&) = delete;  // QuizScore may point into it
};
inline TheoryState& Theory() { return CurrentRun().Get<TheoryState>(); }

// Theory menu and pages.
constexpr int TheoryPageCount = 9;
void RunTheoryMenu();
void ShowTheoryMenu(char& choice);
void BrowseTheory();
// Expects the window (4, 1)-(76, 24) in black on cyan; returns the key that
// ended the page: Esc, or Down/PgDn/Up/PgUp as the page allows.
void ShowTheoryPage(char& key, int page);
// The paging rule: Down or PgDn one page on, Up or PgUp one back.
int TurnTheoryPage(char key, int page);

// The theory help over an exercise screen, from firstPage until Esc (the
// caller puts the exercise's screen back).
void ShowTheoryHelpPages(int firstPage);

// The quiz of nine questions.
void RunTheoryQuiz(int16_t& quizScore);

// Program instructions.
void ShowInstructions();
