/*
 * Runs a drawing function as a program on the headless host, from globals set to known values, and
 * reads the resulting screen back in work-window coordinates.
 */
#include "tests/equation_scene.h"

#include "exercises/display.h"
#include "shell/exercise_menu.h"
#include "console/toolkit.h"

namespace {

std::function<void()> CurrentScene;

int SceneProgram() {
  CurrentScene();
  ReadKey();
  return 0;
}

}  // namespace

HeadlessRun RunScene(const std::function<void()>& scene, const std::string& keys) {
  Console().SoundOn = 0;
  Console().EscPressed = 0;
  Console().DelayFactor = 0;
  for (int exercise = 0; exercise <= ExerciseCount; ++exercise) {
    ExerciseRun().ExerciseActive[exercise] = 0;
    ExerciseRun().Progress[exercise].Score = 0;
    // The 2 marks a cell as untouched: a started series writes 0, 4 or 9, so tests can tell the
    // two apart.
    for (int16_t& cell : ExerciseRun().Progress[exercise].Cells) cell = 2;
  }
  CurrentScene = scene;
  return RunProgram(SceneProgram, keys);
}

std::string WorkText(const HeadlessRun& run, int column, int row, int length) {
  // Work coordinates count from 1, so column 1, row 1 is the window's own corner.
  return run.Text(WorkWindow.x1 + column - 1, WorkWindow.y1 + row - 1, length);
}

uint8_t WorkAttr(const HeadlessRun& run, int column, int row) {
  return run.Attr(WorkWindow.x1 + column - 1, WorkWindow.y1 + row - 1);
}

Equation MakeEquation(Term slot3, Term slot4, Term slot5, Term slot6) {
  Equation e{};
  for (Term& t : e.slot) t = {100, Empty};
  e.slot[3] = slot3;
  e.slot[4] = slot4;
  e.slot[5] = slot5;
  e.slot[6] = slot6;
  return e;
}
