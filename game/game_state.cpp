// The state of one game, and small helpers every game screen uses.
#include "game/game_state.h"

int16_t GameScore = 0;
int16_t GameLevel = 0;
int16_t LevelsPlayed = 0;
int16_t EquationsDone = 0;
int16_t RedLines = 0;
int16_t FieldRows = 9;
Board GameBoard = {};
Equation CurrentEquation = {};
BoardCell Component = {};
int16_t PickedSlots[9] = {};
int16_t Drops = 0;
TimeOfDay LevelStartTime = {};
uint8_t GameEscape = 0;
uint8_t OverrunFlag = 0;
int16_t FallDelay = 1000;

void GameTone(int frequencyHz, int ms) {
  Tone(frequencyHz);
  CalibratedDelay(ms);
}

void GameToneRaw(int frequencyHz, int ms) {
  Tone(frequencyHz);
  Delay(ms);
}

long RoundHalfAway(double value) { return static_cast<long>(value >= 0 ? value + 0.5 : value - 0.5); }
