// The kinds of mistake the exercises' panels answer, and the steps they
// judge, each with its words: the word a journal's reader and the report's
// order go by, and the Dutch a teacher reads.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/learning_events.h"

// Declared (without its kinds) by the learning events, which carry it.
enum class MistakeKind : uint8_t {
  None,  // the step was right
  ZeroDivisor,
  NotADivisor,
  OtherDivisor,
  NumberStepHint,
  RightNumberRemoved,
  XTermStepHint,
  LeftXTermRemoved,
  SolutionWrong,
  EqualsNotMovable,
  KeepNumberRight,
  KeepXTermLeft,
  ForgotSignChange,
  SignChangeFailed,
  TooManyWrongMoves,
  WrongNumberSum,
  WrongXTermSum,
  WrongSolution,
  QuizWrong,  // a wrong answer in the theory quiz (the quiz tells only right or wrong)
};

struct MistakeWords {
  MistakeKind kind;
  std::string_view word;   // as the kind is named
  std::string_view dutch;  // in the teacher's words
};

// In the order of the kinds.
inline constexpr std::array<MistakeWords, 19> Mistakes = {{
    {MistakeKind::None, "", ""},
    {MistakeKind::ZeroDivisor, "ZeroDivisor", "gedeeld door nul"},
    {MistakeKind::NotADivisor, "NotADivisor", "gedeeld door een getal dat geen deler is"},
    {MistakeKind::OtherDivisor, "OtherDivisor", "gedeeld door een andere deler"},
    {MistakeKind::NumberStepHint, "NumberStepHint", "verkeerd getal bij beide leden opgeteld"},
    {MistakeKind::RightNumberRemoved, "RightNumberRemoved", "het getal rechts weggewerkt in plaats van links"},
    {MistakeKind::XTermStepHint, "XTermStepHint", "verkeerde x-term bij beide leden opgeteld"},
    {MistakeKind::LeftXTermRemoved, "LeftXTermRemoved", "de x-term links weggewerkt in plaats van rechts"},
    {MistakeKind::SolutionWrong, "SolutionWrong", "verkeerde oplossing"},
    {MistakeKind::EqualsNotMovable, "EqualsNotMovable", "het isgelijkteken gekozen"},
    {MistakeKind::KeepNumberRight, "KeepNumberRight", "een getal rechts gekozen (dat blijft staan)"},
    {MistakeKind::KeepXTermLeft, "KeepXTermLeft", "een x-term links gekozen (die blijft staan)"},
    {MistakeKind::ForgotSignChange, "ForgotSignChange", "teken niet veranderd bij het oversteken"},
    {MistakeKind::SignChangeFailed, "SignChangeFailed", "teken ook na twee keer niet veranderd"},
    {MistakeKind::TooManyWrongMoves, "TooManyWrongMoves", "te veel verkeerde zetten"},
    {MistakeKind::WrongNumberSum, "WrongNumberSum", "getallen verkeerd opgeteld"},
    {MistakeKind::WrongXTermSum, "WrongXTermSum", "x-termen verkeerd opgeteld"},
    {MistakeKind::WrongSolution, "WrongSolution", "verkeerde oplossing"},
    {MistakeKind::QuizWrong, "Theory().QuizWrong", "fout antwoord"},
}};

constexpr bool MistakesInKindOrder() {
  for (size_t i = 0; i < Mistakes.size(); ++i) {
    if (static_cast<size_t>(Mistakes[i].kind) != i) return false;
  }
  return static_cast<size_t>(MistakeKind::QuizWrong) + 1 == Mistakes.size();
}
static_assert(MistakesInKindOrder(), "Mistakes holds every kind, in the order of the kinds");

constexpr const MistakeWords& WordsOf(MistakeKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < Mistakes.size() ? Mistakes[i] : Mistakes[0];
}

// The steps as the learning events number them: exercise 1 divides; 2 and 3
// take away the number, the x-term, divide and solve; 4 moves the terms,
// adds the numbers, the x-terms and solves. The quiz's step is its question.
enum SolveStep : int { NumberStepNumber = 1, XTermStepNumber, DivisionStepNumber, SolutionStepNumber };
enum SortStep : int { MoveStepNumber = 1, NumberSumStepNumber, XTermSumStepNumber, SortedSolutionStepNumber };

// The steps' names are in the exercises' table (exercises/exercises.h).
