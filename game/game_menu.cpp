// Zakreken as the main menu sees it: the title-screen loop and one game,
// from the level choice through levels, equations, attempts and falling
// components to the score list.
#include "game/game_state.h"
#include "platform/learning_events.h"

namespace {

void PlayValidRowTune() {
  GameTone(100, 40);
  GameTone(500, 30);
  NoSound();
}

// One level: three equations, then the bonus. False when the game ends.
bool PlayLevel() {
  StartLevel();
  while (EquationsDone < 3) {
    ++EquationsDone;
    ShowStatusLine(GameScore, GameLevel, RedLines, EquationsDone);
    ClearField(RedLines, GameBoard);
    FieldRows = static_cast<int16_t>(9 - RedLines);
    DrawFieldGrid(FieldRows, RedLines);
    GenerateGameEquation(LevelsPlayed, GameLevel, CurrentEquation);
    if (!SolveEquation()) return false;
    TellLearning({.kind = LearningEventKind::GameScore, .score = GameScore, .value = GameScore});
    ShowStatusLine(GameScore, GameLevel, RedLines, EquationsDone);
  }
  FinishLevel();
  return true;
}

}  // namespace

bool SolveEquation() {
  bool solved = false;
  do {
    Drops = 0;
    bool valid = false;
    bool stacked = false;
    ShowGameEquation(FieldRows, CurrentEquation, GameBoard);
    do {
      OverrunFlag = 0;
      if (GameOverCheck(GameBoard)) return false;
      ++Drops;
      PickNextComponent(Drops, CurrentEquation, Component, PickedSlots);
      DropComponent(FieldRows, Component, GameBoard);
      JudgeBuildRow(FieldRows, GameBoard, CurrentEquation, valid, stacked);
      if (valid) PlayValidRowTune();
      // A stacked term, or every term fallen without a valid row: the
      // same equation again, one row higher.
      if (stacked || (!valid && Drops == CountTerms(CurrentEquation))) {
        AddRedLine(RedLines, GameBoard, FieldRows);
        TellLearning({.kind = LearningEventKind::GameRedLines, .score = GameScore, .value = RedLines});
        ShowStatusLine(GameScore, GameLevel, RedLines, EquationsDone);
        ClearLandedComponents(GameBoard);
        valid = false;
        stacked = false;
        ShowGameEquation(FieldRows, CurrentEquation, GameBoard);
        Drops = 0;
      }
      if (GameEscape) return false;
    } while (!valid);
    TakeNewEquation(FieldRows, GameBoard, CurrentEquation);
    CheckSolved(CurrentEquation, GameScore, solved);
    if (!solved) DrawFieldGrid(FieldRows, RedLines);
  } while (!solved);
  return true;
}

void StartLevel() {
  ++LevelsPlayed;
  FallDelayForLevel(GameLevel, FallDelay);
  Randomize();
  EquationsDone = 0;
  RedLines = 0;
  DrawPlayfield();
  TellLearning({.kind = LearningEventKind::GameLevel, .score = GameScore, .value = GameLevel});
  LevelStartTime = GetTimeOfDay();
}

void FinishLevel() {
  LevelBonus(GameBoard, GameLevel, GameScore);
  TellLearning({.kind = LearningEventKind::GameScore, .score = GameScore, .value = GameScore});
  ++GameLevel;  // without an upper limit
}

void PlayGame() {
  FieldRows = 9;
  GameScore = 0;
  GameEscape = 0;
  LevelsPlayed = 0;
  ChooseLevel(GameLevel);
  if (!GameEscape) {
    OpenWindow(1, 1, ScreenColumns, ScreenRows, 0, 0);
    // The level has no upper limit: only Esc or game over end a game.
    while (PlayLevel()) {
    }
  }
  UpdateScoreList(NoScreenReadback, GameLevel, GameScore);
}

void RunGameMenu() {
  Randomize();
  ShowSplash(NoScreenReadback);
  uint8_t key = 0;
  do {
    ShowTitleScreen(key);
    if (key == KeyF1) ShowGameInfo();
    if (key == KeyEnter) PlayGame();
  } while (key != 'x' && key != 'X');
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 7, 0);
}
