// The state of one game, and small helpers every game screen uses.
#include "game/game_state.h"

// Does not stop the tone itself: callers chain notes and then call NoSound.
void GameTone(int frequencyHz, int ms) {
  Tone(frequencyHz);
  CalibratedDelay(ms);
}

void GameToneRaw(int frequencyHz, int ms) {
  Tone(frequencyHz);
  Delay(ms);
}

long RoundHalfAway(double value) { return static_cast<long>(value >= 0 ? value + 0.5 : value - 0.5); }
