// The parts of the theory quiz; RunTheoryQuiz itself is in theory/theory.h.
#pragma once

void DrawQuizFrame();
void DrawQuizScore();  // the two bars of the running counts
void QuizRightAnswer();
void QuizWrongAnswer();
