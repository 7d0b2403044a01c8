/*
 * Draws a table of placed lines in order through the toolkit's WriteAt, passing each text through
 * the fill if there is one.
 */
#include "console/placed_text.h"

#include "console/toolkit.h"

void DrawPlacedLines(std::span<const PlacedLine> lines, const PlacedTextFill& fill) {
  for (const PlacedLine& line : lines) {
    if (line.row == 0) continue;
    if (line.colour != KeepColour) SetTextColor(line.colour);
    if (fill) {
      WriteAt(line.column, line.row, fill(line.text));
    } else {
      WriteAt(line.column, line.row, line.text);
    }
  }
}
