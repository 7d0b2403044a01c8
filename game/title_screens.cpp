#include "game/game.h"
#include "shell/toolkit.h"

void ShowSplash(uint8_t& noScreenReadback) { noScreenReadback = 0; }

void ShowTitleScreen(uint8_t& key) { key = ReadAllowedKey(Keys({KeyEnter, KeyF1}, "Xx")); }

void ShowGameInfo() {}

void WriteTitleCreditLine() {}
