// Runs a piece of the exercise screen on the headless host: the scene is
// drawn, then the program waits for a key, so the run ends (status 75) with
// the scene on screen.
#pragma once
#include <functional>
#include <string>

#include "equation/equation.h"
#include "tests/harness.h"

// An equation with slots 3..6 as given and every other slot (100, Empty).
Equation MakeEquation(Term slot3, Term slot4, Term slot5, Term slot6);

// Resets the globals the exercise screens read (SoundOn, EscPressed,
// DelayFactor, ExerciseActive, Progress) and runs scene with the keys.
HeadlessRun RunScene(const std::function<void()>& scene, const std::string& keys = "");

// Screen text of a work-window row from a work-window column on.
std::string WorkText(const HeadlessRun& run, int column, int row, int length);
uint8_t WorkAttr(const HeadlessRun& run, int column, int row);
