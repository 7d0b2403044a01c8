#include "game/game.h"

void UpdateScoreList(uint8_t, int16_t, int16_t) {}
