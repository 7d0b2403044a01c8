// Zakreken, the falling-equation game.
#pragma once
#include <cstdint>

// Entry and play loop.
void RunGameMenu();
void PlayGame();

// Splash, title screen and info pages.
void ShowSplash(uint8_t& noScreenReadback);
// Returns Enter (13), F1 (59), 'X' or 'x'; F2 is handled inside.
void ShowTitleScreen(uint8_t& key);
void ShowGameInfo();
void WriteTitleCreditLine();

// The score list at the end of every game.
void UpdateScoreList(uint8_t noScreenReadback, int16_t level, int16_t score);
