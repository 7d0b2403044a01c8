// Exercise 2: three equations ax + b = cx + d, with a method in every hint
// and every right step explained on the equation itself.
#include "exercises/display.h"
#include "exercises/exercises.h"
#include "exercises/solve_steps.h"

namespace {

constexpr PlacedLine Introduction[] = {
    {7, 4, "In oefening 2 ga je drie eerstegraads-"}, {7, 5, "vergelijkingen oplossen."},
    {7, 7, "De vergelijkingen hebben de vorm "},      {7, 9, "        ax + b = cx + d "},
    {7, 12, "Druk op [Enter] om te beginnen."},
};

// Two wordings for the first step, adding or subtracting a number on both sides.
constexpr PlacedLine NumberPromptLines[2][4] = {
    {{5, 4, "Vereenvoudig de vergelijking "},
     {5, 5, "door bij beide leden hetzelfde "},
     {5, 6, "getal op te tellen of af te "},
     {5, 7, "trekken."}},
    {{5, 4, "Vereenvoudig de vergelijking "},
     {5, 5, "door bij beide leden van de"},
     {5, 6, "vergelijking een identiek getal"},
     {5, 7, "op te tellen of af te trekken."}},
};
// The second step. It relies on the first: the left side has lost its number, so removing the
// x-term on the right leaves the form ax = p.
constexpr PlacedLine XTermPromptLines[] = {
    {5, 4, "Ga door met het vereenvoudigen"},
    {5, 5, "van de vergelijking door bij  "},
    {5, 6, "beide leden dezelfde x-term op"},
    {5, 7, "te tellen of af te trekken."},
};
// The third step, in three wordings, applies once the equation reads ax = p. For example 5x + 3 =
// 2x + 9 becomes 5x = 2x + 6, then 3x = 6, and dividing by 3 gives x = 2.
constexpr PlacedLine DivisionPromptFurther[] = {
    {5, 5, "Vereenvoudig de vergelijking "},
    {5, 6, "verder door beide leden door "},
    {5, 7, "hetzelfde getal te delen."},
};
constexpr PlacedLine DivisionPromptSimpler[] = {
    {5, 5, "Maak de vergelijking nog een- "},
    {5, 6, "voudiger door beide leden van "},
    {5, 7, "de vergelijking door hetzelfde"},
    {5, 8, "getal te delen ."},
};
constexpr PlacedLine DivisionPromptIdentical[] = {
    {5, 5, "Vereenvoudig de vergelijking "},
    {5, 6, "door beide leden van de ver- "},
    {5, 7, "gelijking door een identiek"},
    {5, 8, "getal te delen."},
};
constexpr PlacedLine StepGoodLines[] = {
    {5, 4, "Goed!                        "},
    {5, 6, "Hiermee vereenvoudig je de ver-"},
    {5, 7, "gelijking."},
};
// Advice for the lower half of the number hint, on rows 9 to 12, so the goal lines it is paired
// with have to stay above row 9.
constexpr PlacedLine NumberMethodLines[] = {
    {5, 9, "Laat eerst het getal in het "},
    {5, 10, "linkerlid verdwijnen door er"},
    {5, 11, "een geschikt getal bij op te "},
    {5, 12, "tellen of af te trekken."},
};
// Names the right side where the number advice names the left; swapping the two would contradict
// the order of the steps.
constexpr PlacedLine XTermMethodLines[] = {
    {5, 9, "Verwijder de x-term uit het "},
    {5, 10, "rechterlid door er een andere"},
    {5, 11, "x-term bij op te tellen of af"},
    {5, 12, "te trekken."},
};

// Prompts carry no sound, hence the nullptr, so only the reactions to an answer are heard.
const Panel NumberPrompts[] = {
    {ColorBlue, ColorYellow, nullptr, NumberPromptLines[0]},
    {ColorBlue, ColorYellow, nullptr, NumberPromptLines[1]},
};
const Panel XTermPrompts[] = {{ColorBlue, ColorYellow, nullptr, XTermPromptLines}};
const Panel DivisionPrompts[] = {
    {ColorBlue, ColorYellow, nullptr, DivisionPromptFurther},
    {ColorBlue, ColorYellow, nullptr, DivisionPromptSimpler},
    {ColorBlue, ColorYellow, nullptr, DivisionPromptIdentical},
};

// Everything that sets this exercise apart is data for RunStepExercise. Right steps get a blue
// panel with the good sound, hints a red one with the hint sound, and each hint joins a goal text
// to a method text defined above. The named fields must stay in the order in which StepExercise
// declares them, or this no longer compiles.
const StepExercise Exercise2{
    .number = 2,
    .title = "    Oefening 2",
    .introBottomRow = 18,
    .introLines = Introduction,
    .numberPrompts = NumberPrompts,
    .xTermPrompts = XTermPrompts,
    .divisionPrompts = DivisionPrompts,
    .stepGood = {ColorBlue, ColorYellow, PlayGoodSound, StepGoodLines},
    .numberHint = {ColorRed, ColorYellow, PlayHintSound, NumberGoalLines, NumberMethodLines},
    .xTermHint = {ColorRed, ColorYellow, PlayHintSound, XTermGoalLines, XTermMethodLines},
    .notADivisorTryAgain = "Probeer het nog een keer.     ",
    .otherDivisorTryAgain = "Probeer het nog een keer.",
    .explainRightSteps = true,
    .solutionStep = false,
};

}  // namespace

// Exercise2 is constant, so a run leaves nothing behind in it and can be repeated; results go into
// progress.
void RunExercise2(ExerciseProgress& progress) { RunStepExercise(progress, Exercise2); }
