// The four guided exercises, and the table every part of the system reads
// them from: the menu, the report, its spreadsheet and the class server's
// pages. Each exercise resets its progress when a run starts and writes it
// after every judged attempt; its own scoring is checked against its row
// where it is written (a static_assert in its file).
#pragma once
#include <array>
#include <string_view>

#include "exercises/progress.h"
#include "theory/quiz_questions.h"

void RunExercise1(ExerciseProgress& progress);
void RunExercise2(ExerciseProgress& progress);
void RunExercise3(ExerciseProgress& progress);
void RunExercise4(ExerciseProgress& progress);

struct ExerciseRow {
  int number;              // as the learning events and the menu count them; 0 is the theory quiz
  std::string_view title;  // "Oefening 1", as a heading says it
  std::string_view name;   // "oefening 1", as a sentence says it
  int fullMarks;           // the bar's score when every step is right at once; the quiz: its questions
  // The steps' names in the teacher's words, by the learning events' step
  // numbers (1 first); the quiz names every question alike.
  std::array<std::string_view, 4> steps;
  int menuRow;  // the exercise menu's entry, row and text (none for the quiz)
  std::string_view menuEntry;
};

inline constexpr std::array<ExerciseRow, ExerciseCount + 1> Exercises = {{
    {0, "Theorietoets", "theorietoets", QuizQuestionCount, {"antwoord"}, 0, ""},
    {1, "Oefening 1", "oefening 1", 30, {"delen"}, 6, "1   =  Oefening 1"},
    {2,
     "Oefening 2",
     "oefening 2",
     27,
     {"getal wegwerken", "x-term wegwerken", "delen", "oplossing"},
     8,
     "2   =  Oefening 2"},
    {3,
     "Oefening 3",
     "oefening 3",
     27,
     {"getal wegwerken", "x-term wegwerken", "delen", "oplossing"},
     10,
     "3   =  Oefening 3"},
    {4,
     "Oefening 4",
     "oefening 4",
     30,
     {"termen verplaatsen", "getallen optellen", "x-termen optellen", "oplossing"},
     12,
     "4   =  Oefening 4"},
}};

constexpr bool ExercisesInOrder() {
  for (size_t i = 0; i < Exercises.size(); ++i) {
    if (Exercises[i].number != static_cast<int>(i) || Exercises[i].fullMarks > BarCells) return false;
  }
  return true;
}
static_assert(ExercisesInOrder(), "Exercises holds the quiz and exercises 1..4, in order, each within the bar");

// The row of an exercise (0: the quiz); the quiz's for a number out of range.
constexpr const ExerciseRow& ExerciseOf(int exercise) {
  return exercise >= 0 && exercise <= ExerciseCount ? Exercises[static_cast<size_t>(exercise)] : Exercises[0];
}

// A step's name in the teacher's words (exercise 0: the quiz); empty for a
// step the exercise does not have.
constexpr std::string_view StepName(int exercise, int step) {
  if (exercise < 0 || exercise > ExerciseCount) return {};
  if (exercise == 0) return Exercises[0].steps[0];  // whichever of the nine questions
  if (step < 1 || step > 4) return {};
  return Exercises[static_cast<size_t>(exercise)].steps[static_cast<size_t>(step - 1)];
}
