// Exercise 3: the steps of exercise 2 with shorter panels, no explanation of
// a right step, and the solution typed after a right divisor.
#include "exercises/display.h"
#include "exercises/exercises.h"
#include "exercises/solve_steps.h"

namespace {

constexpr PlacedLine Introduction[] = {
    {7, 4, "In oefening 3 ga je drie eerstegraads-"}, {7, 5, "vergelijkingen oplossen."},
    {7, 7, "De vergelijkingen hebben de vorm"},       {7, 9, "        ax + b = cx + d "},
    {7, 11, "Deze oefening lijkt op oefening 2,"},    {7, 12, "maar is iets moeilijker."},
    {7, 14, "Druk op [Enter] om te beginnen."},
};

constexpr PlacedLine NumberPromptLines[] = {{5, 4, "Vereenvoudig de vergelijking. "}};
constexpr PlacedLine XTermPromptLines[] = {{5, 4, "Ga door met het vereenvoudigen"}, {5, 5, "van de vergelijking."}};
// A row for each division prompt: the first asks to simplify further, the second to make the
// equation simpler still. DivisionPrompts picks the rows by index, so swapping rows here swaps the
// panels there.
constexpr PlacedLine DivisionPromptLines[2][2] = {
    {{5, 5, "Vereenvoudig de vergelijking "}, {5, 6, "verder. "}},
    {{5, 5, "Maak de vergelijking nog een- "}, {5, 6, "voudiger."}},
};
constexpr PlacedLine StepGoodLines[] = {{8, 4, "Goed!                     "}};

// The third member is a panel's sound function: nullptr for the prompts, where stepGood passes
// PlayGoodSound and the hints pass PlayHintSound.
const Panel NumberPrompts[] = {{ColorBlue, ColorYellow, nullptr, NumberPromptLines}};
const Panel XTermPrompts[] = {{ColorBlue, ColorYellow, nullptr, XTermPromptLines}};
const Panel DivisionPrompts[] = {
    {ColorBlue, ColorYellow, nullptr, DivisionPromptLines[0]},
    {ColorBlue, ColorYellow, nullptr, DivisionPromptLines[1]},
};

// Designated initialisers must follow the order in which StepExercise declares its members, so a
// new entry goes at its declared place and not simply at the end.
const StepExercise Exercise3{
    .number = 3,
    .title = "    Oefening 3    ",
    .introBottomRow = 20,
    .introLines = Introduction,
    .numberPrompts = NumberPrompts,
    .xTermPrompts = XTermPrompts,
    .divisionPrompts = DivisionPrompts,
    .stepGood = {ColorBlue, ColorYellow, PlayGoodSound, StepGoodLines},
    // The hints name the goal only.
    .numberHint = {ColorRed, ColorYellow, PlayHintSound, NumberGoalLines},
    .xTermHint = {ColorRed, ColorYellow, PlayHintSound, XTermGoalLines},
    .notADivisorTryAgain = "Probeer het nog maar een keer.",
    .otherDivisorTryAgain = "Probeer het nog een maar keer.",
    .explainRightSteps = false,
    .solutionStep = true,
};

}  // namespace

// The control flow is all in RunStepExercise; a change of wording, sound or switch for this
// exercise is made in the table above.
void RunExercise3(ExerciseProgress& progress) { RunStepExercise(progress, Exercise3); }
