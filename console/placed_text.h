// Positioned text as the screens hold it: one table of lines per page, menu
// or panel, drawn in order, so a later line may rewrite words of an earlier
// one in another colour.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

// A line that leaves the text colour as it is.
constexpr int KeepColour = -1;

// One line at a place of the current window; row 0 marks an unused slot of
// a fixed-size table.
struct PlacedLine {
  int column = 0, row = 0;
  int colour = KeepColour;
  std::string_view text;

  constexpr PlacedLine() = default;
  constexpr PlacedLine(int column, int row, std::string_view text) : column(column), row(row), text(text) {}
  constexpr PlacedLine(int column, int row, int colour, std::string_view text)
      : column(column), row(row), colour(colour), text(text) {}
};

// What a table's text becomes before it is written (a panel fills in values).
using PlacedTextFill = std::function<std::string(std::string_view text)>;

// Writes each used line at its place, in its colour when it has one.
void DrawPlacedLines(std::span<const PlacedLine> lines, const PlacedTextFill& fill = {});
