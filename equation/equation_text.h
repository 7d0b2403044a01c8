// An equation as one line of plain text ("3x + 4 = 2x + 10"), for the
// learning events a teacher's report lists; the screen draws its own.
#pragma once
#include <string>

#include "equation/equation.h"

// ax = p, as exercise 1 shows it: "6x = -12".
std::string ReducedEquationText(int coefficient, int solution);
// The standard layout's slots 3 to 6.
std::string EquationText(const Equation& e);
// Exercise 4's movable layout: slots 1 to 5 with the equals sign among them.
std::string MovableEquationText(const Equation& e);
