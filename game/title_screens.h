// What the splash, title and score-list screens share.
#pragma once
#include <cstdint>

// Zakreken().NoScreenReadback is set by the splash screen when characters
// written to the screen cannot be read back; the effects that reveal letters
// by reading them back then draw them directly or are left out.

// Full screen, red background, the black brick pattern on all 25 rows.
void DrawBrickPattern();

// Whether a character is one of the block characters of the letter art.
bool IsBlockChar(uint16_t code);

#include <span>
#include <string_view>

// Draws the block characters of letter art from a window position on, in
// the current colours; cells under its blanks keep what they hold.
void DrawArtBlocks(std::span<const std::string_view> lines, int column, int row);

// Writes one cell straight into screen memory (absolute position), so that
// no character can move the cursor or scroll.
void PaintCell(int column, int row, uint8_t code, uint8_t attr);
