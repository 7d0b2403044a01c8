// Stand-in for DrawProgressBar until the exercise menu's own definition is
// linked in; the strong definition in shell/exercise_menu.cpp replaces it.
// Delete this file once that definition is on the branch.
#include "shell/exercise_menu.h"
#include "platform/machine.h"

__attribute__((weak)) void DrawProgressBar(int x, int y, const int16_t* cells) {
  MoveCursor(x, y);
  for (int cell = 1; cell <= BarCells; ++cell) {
    if (cells[cell] == 2) continue;  // not started: leave the screen alone
    SetTextColor(cells[cell] == 4 ? 4 : 9);
    WriteCode(cells[cell] == 4 || cells[cell] == 9 ? 219 : 177);
  }
}
