// Exercises 2 and 3: three equations ax + b = cx + d, each solved in fixed
// steps with three attempts each: NumberStep (add a number to both sides so
// the left number vanishes), XTermStep (add an x-term so the right x-term
// vanishes), DivisionStep (divide both sides by a) and, in exercise 3 only,
// SolutionStep (type x). Both exercises run the same steps; what differs
// between them is the table StepExercise below.
#pragma once
#include <span>
#include <string_view>

#include "exercises/display.h"
#include "exercises/progress.h"

// Lines of a feedback panel or introduction; "{t}" in a text stands for the
// panel's value (a number in plain decimal or the typed entry).
using PanelLines = std::span<const PlacedLine>;

// A feedback panel: its tone plays first, then the panel is cleared in its
// background with a yellow frame and its lines are written in textColor.
struct Panel {
  int background;
  int textColor;
  void (*sound)();  // nullptr: silent
  PanelLines lines;
  PanelLines moreLines = {};
};

// The goal lines (rows 4 to 7) that the wrong-step panels of both exercises
// open with.
extern const PanelLines NumberGoalLines;
extern const PanelLines XTermGoalLines;

// What sets exercise 2 and exercise 3 apart.
struct StepExercise {
  int number;  // 2 or 3: the ExerciseActive flag and the title
  std::string_view title;
  int introBottomRow;  // the introduction window is columns 14-66, rows 4 to this
  PanelLines introLines;
  std::span<const Panel> numberPrompts;  // more than one: reseed and pick one
  std::span<const Panel> xTermPrompts;
  std::span<const Panel> divisionPrompts;
  Panel stepGood;
  Panel numberHint;
  Panel xTermHint;
  // Row 9 of NotADivisor and OtherDivisor on attempts 1 and 2.
  std::string_view notADivisorTryAgain;
  std::string_view otherDivisorTryAgain;
  // Exercise 2 explains a right NumberStep and XTermStep on the equation;
  // exercise 3 only redraws the result.
  bool explainRightSteps;
  // Exercise 3: the pupil types x after a right divisor, and the divisor is
  // recorded as if it took one attempt more.
  bool solutionStep;
};

// The whole exercise: introduction, then runs of three equations until the
// pupil answers N. Returns at once on Esc; what was earned stays in progress.
void RunStepExercise(ExerciseProgress& progress, const StepExercise& exercise);
