#include "game/game.h"

void RunGameMenu() {}
