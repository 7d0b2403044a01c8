/*
 * Draws a stored bar from left to right after placing the cursor just once, so a skipped cell
 * leaves no gap: later blocks move up into its place.
 */
#include "exercises/progress.h"

#include "console/toolkit.h"

void DrawProgressBar(int x, int y, const int16_t* cells) {
  MoveCursor(x, y);
  for (int cell = 1; cell <= BarCells; ++cell) {
    switch (cells[cell]) {
      case BarCellUnstarted:
        break;  // leaves what is on screen, and the cursor, alone
      case BarCellRight:
        SetTextColor(9);
        WriteCode(219);
        break;
      case BarCellWrong:
        SetTextColor(4);
        WriteCode(219);
        break;
      default:
        SetTextColor(9);
        WriteCode(177);
        break;
    }
  }
}
