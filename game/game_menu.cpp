// Zakreken as the main menu sees it: the title-screen loop and one game,
// from the level choice through levels, equations, attempts and falling
// components to the score list.
#include "game/game_state.h"
#include "platform/learning_events.h"

namespace {

// GameTone leaves the speaker sounding after its delay, so the closing NoSound is what ends the
// second tone.
void PlayValidRowTune() {
  GameTone(100, 40);
  GameTone(500, 30);
  NoSound();
}

// One level: three equations, then the bonus. False when the game ends.
bool PlayLevel() {
  StartLevel();
  while (Zakreken().EquationsDone < 3) {
    // Counted before the equation is played, so the status line, which shows 4 - EquationsDone,
    // reads 3 during the first equation and 1 during the third.
    ++Zakreken().EquationsDone;
    ShowStatusLine(Zakreken().GameScore, Zakreken().GameLevel, Zakreken().RedLines, Zakreken().EquationsDone);
    ClearField(Zakreken().RedLines, Zakreken().GameBoard);
    // Red lines last from one equation to the next within a level, as StartLevel is what zeroes
    // them here: with 2 red lines the next equation starts with 7 rows. DrawFieldGrid needs the
    // new value, so this comes first.
    Zakreken().FieldRows = static_cast<int16_t>(9 - Zakreken().RedLines);
    DrawFieldGrid(Zakreken().FieldRows, Zakreken().RedLines);
    GenerateGameEquation(Zakreken().LevelsPlayed, Zakreken().GameLevel, Zakreken().CurrentEquation);
    // Leaving here skips FinishLevel: a level broken off pays no bonus and does not raise
    // GameLevel.
    if (!SolveEquation()) return false;
    TellLearning({.kind = LearningEventKind::GameScore, .score = Zakreken().GameScore, .value = Zakreken().GameScore});
    ShowStatusLine(Zakreken().GameScore, Zakreken().GameLevel, Zakreken().RedLines, Zakreken().EquationsDone);
  }
  FinishLevel();
  return true;
}

}  // namespace

// The inner loop drops terms until the build row is valid; the outer loop then takes that row as
// the new equation and goes on until CheckSolved accepts it.
bool SolveEquation() {
  bool solved = false;
  do {
    Zakreken().Drops = 0;
    bool valid = false;
    bool stacked = false;
    ShowGameEquation(Zakreken().FieldRows, Zakreken().CurrentEquation, Zakreken().GameBoard);
    do {
      Zakreken().OverrunFlag = 0;
      // Tested before each drop, so a term left in row 1 ends the game before another one is
      // picked.
      if (GameOverCheck(Zakreken().GameBoard)) return false;
      ++Zakreken().Drops;
      PickNextComponent(Zakreken().Drops, Zakreken().CurrentEquation, Zakreken().Component, Zakreken().PickedSlots);
      DropComponent(Zakreken().FieldRows, Zakreken().Component, Zakreken().GameBoard);
      // Judged after each drop, not just the last: a row can be accepted before all terms have
      // fallen.
      JudgeBuildRow(Zakreken().FieldRows, Zakreken().GameBoard, Zakreken().CurrentEquation, valid, stacked);
      if (valid) PlayValidRowTune();
      // A stacked term, or every term fallen without a valid row: the
      // same equation again, one row higher.
      if (stacked || (!valid && Zakreken().Drops == CountTerms(Zakreken().CurrentEquation))) {
        // The red line comes first because it is handed FieldRows by reference, and the equation
        // shown below must use the row count it leaves.
        AddRedLine(Zakreken().RedLines, Zakreken().GameBoard, Zakreken().FieldRows);
        TellLearning(
            {.kind = LearningEventKind::GameRedLines, .score = Zakreken().GameScore, .value = Zakreken().RedLines});
        ShowStatusLine(Zakreken().GameScore, Zakreken().GameLevel, Zakreken().RedLines, Zakreken().EquationsDone);
        ClearLandedComponents(Zakreken().GameBoard);
        // A row can be valid and stacked at once; without this reset the inner loop would end and
        // take the row just cleared.
        valid = false;
        stacked = false;
        ShowGameEquation(Zakreken().FieldRows, Zakreken().CurrentEquation, Zakreken().GameBoard);
        Zakreken().Drops = 0;
      }
      if (Zakreken().GameEscape) return false;
    } while (!valid);
    TakeNewEquation(Zakreken().FieldRows, Zakreken().GameBoard, Zakreken().CurrentEquation);
    CheckSolved(Zakreken().CurrentEquation, Zakreken().GameScore, solved);
    // A solved equation needs no new grid here, as PlayLevel draws one for the next equation.
    if (!solved) DrawFieldGrid(Zakreken().FieldRows, Zakreken().RedLines);
  } while (!solved);
  return true;
}

void StartLevel() {
  // PlayGame starts this at 0, so the first level counts as 1, which RangeFor turns into a base
  // range of 10.
  ++Zakreken().LevelsPlayed;
  FallDelayForLevel(Zakreken().GameLevel, Zakreken().FallDelay);
  Randomize();
  Zakreken().EquationsDone = 0;
  Zakreken().RedLines = 0;
  DrawPlayfield();
  TellLearning({.kind = LearningEventKind::GameLevel, .score = Zakreken().GameScore, .value = Zakreken().GameLevel});
  // Read last, so that drawing the playfield does not count as playing time in LevelBonus.
  Zakreken().LevelStartTime = GetTimeOfDay();
}

void FinishLevel() {
  LevelBonus(Zakreken().GameBoard, Zakreken().GameLevel, Zakreken().GameScore);
  TellLearning({.kind = LearningEventKind::GameScore, .score = Zakreken().GameScore, .value = Zakreken().GameScore});
  // Raised after LevelBonus, which pays for the level just played and announces level + 1 itself.
  ++Zakreken().GameLevel;  // without an upper limit
}

void PlayGame() {
  Zakreken().FieldRows = 9;
  Zakreken().GameScore = 0;
  // Cleared before ChooseLevel, or an Esc from the previous game would end this one at once.
  Zakreken().GameEscape = 0;
  Zakreken().LevelsPlayed = 0;
  ChooseLevel(Zakreken().GameLevel);
  if (!Zakreken().GameEscape) {
    OpenWindow(1, 1, ScreenColumns, ScreenRows, 0, 0);
    // Lives to the end of this block, so it spans the play loop but neither the level choice nor
    // the score list.
    const GoingOnByItself falling;
    // The level has no upper limit: only Esc or game over end a game.
    while (PlayLevel()) {
    }
  }
  // Reached after Esc at the level choice too, then with a score of 0.
  UpdateScoreList(Zakreken().NoScreenReadback, Zakreken().GameLevel, Zakreken().GameScore);
}

void RunGameMenu() {
  Randomize();
  ShowSplash(Zakreken().NoScreenReadback);
  uint8_t key = 0;
  do {
    ShowTitleScreen(key);
    if (key == KeyF1) ShowGameInfo();
    if (key == KeyEnter) PlayGame();
  } while (key != 'x' && key != 'X');
  OpenWindow(1, 1, ScreenColumns, ScreenRows, 7, 0);
}
