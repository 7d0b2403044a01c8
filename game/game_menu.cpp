#include "game/game.h"

void RunGameMenu() {}
void PlayGame() {}
