// The nine fixed questions of the theory quiz, with their verdicts and
// explanations. Positions are relative to the quiz's text window.
#pragma once
#include <array>
#include <string_view>

struct QuizLine {
  int row = 0;  // 0: unused slot
  std::string_view text;
};

struct QuizVerdict {
  std::string_view verdict;       // written at the question's verdict row
  std::array<QuizLine, 5> lines;  // the explanation below it
};

struct QuizQuestion {
  std::array<QuizLine, 7> lines;
  char rightAnswer;
  int verdictRow;
  QuizVerdict right;
  QuizVerdict wrong;
};

constexpr int QuizQuestionCount = 9;
constexpr int QuizTextColumn = 8;

extern const std::array<QuizQuestion, QuizQuestionCount> QuizQuestions;
