// Zakreken's state and routines: the board, the falling components, the
// playfield, judging, levels and the equation generators.
#pragma once
#include <cstdint>

#include "equation/equation.h"
#include "game/game.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "console/toolkit.h"

// A board cell is an equation term: value and kind.
using BoardCell = Term;

namespace CellKind {
enum : int16_t {
  Empty = 0,
  Number = 1,
  XTerm = 2,
  EqualsBlock = 3,     // column 5 of the build row: nothing lands on the "="
  EquationNumber = 4,  // the current equation mirrored into its row
  EquationXTerm = 5,
  EquationGap = 6,  // an empty slot of the mirrored equation, and its "=" cell
  RedCell = 7,
};
}

constexpr int16_t EmptyValue = 100;
constexpr BoardCell EmptyCell{EmptyValue, CellKind::Empty};

constexpr int BoardColumns = 9;
constexpr int BoardRows = 10;
constexpr int EqualsColumn = 5;

// [column 1..9][row 1..10]; index 0 unused.
using Board = BoardCell[BoardColumns + 1][BoardRows + 1];

// The game's equations use all ten slots of the record: 1-4 the left side
// (4 next to "="), 5-8 the right side (5 next to "="), slot 9's value the
// solution, slot 10's value the number of terms generated.

// Key codes of the game; extended keys by scan code.
enum GameKey : uint8_t {
  GameKeyTab = 9,
  GameKeySpace = 32,
  GameKeyNone = 219,
};

// --- The game's part of a run (zero at program start).
struct GameState {
  int16_t GameScore = 0;
  int16_t GameLevel = 0;
  int16_t LevelsPlayed = 0;
  int16_t EquationsDone = 0;
  int16_t RedLines = 0;
  int16_t FieldRows = 9;  // board rows above the current equation
  Board GameBoard = {};
  Equation CurrentEquation = {};
  BoardCell Component = {};     // the term now falling
  int16_t PickedSlots[9] = {};  // [1..8]
  int16_t Drops = 0;
  TimeOfDay LevelStartTime = {};
  uint8_t GameEscape = 0;
  uint8_t OverrunFlag = 0;
  uint8_t NoScreenReadback = 0;  // set by the splash screen
  int16_t NumberRange = 0;       // largest size of a generated term
  int16_t FallDelay = 1000;      // ms per fall step
};
inline GameState& Zakreken() { return CurrentRun().Get<GameState>(); }

// --- Generators.
void GenerateGameEquation(int16_t levelsPlayed, int16_t level, Equation& equation);
int16_t RangeFor(int16_t levelsPlayed, int16_t level);
int TermCountFor(int16_t levelsPlayed, int16_t level);

// --- Falling components and board.
bool Occupied(const Board& board, int column, int row);
void WaitOrKey(int16_t ms);
uint8_t ReadGameKey();
bool IsFastDropKey(uint8_t key);
bool IsSignKey(uint8_t key);
void PickNextComponent(int n, const Equation& equation, BoardCell& component, int16_t (&pickedSlots)[9]);
void DropComponent(int16_t& fieldRows, BoardCell& component, Board& board);
void HandleGameKeys(Board& board, int& column, int& line, BoardCell& component, uint8_t& key, bool& grown,
                    bool& shrunk);
void AddRedLine(int16_t& redLines, Board& board, int16_t& fieldRows);
void OverrunPenalty(int16_t& fieldRows, int& column, int& line, int& startRow, BoardCell& component, Board& board);
void ClearLandedComponents(Board& board);
void ClearField(int16_t redLines, Board& board);
int16_t CountTerms(const Equation& equation);

// --- Playfield display.
void DrawPlayfield();
void DrawFrameEdge(int row);
void DrawFrameSide(int row);
void ShowStatusLine(int16_t score, int16_t level, int16_t redLines, int16_t equationsDone);
void DrawFieldGrid(int16_t fieldRows, int16_t redLines);
void ShowGameEquation(int16_t fieldRows, const Equation& equation, Board& board);
void DrawComponent(const BoardCell& term, int column, int line, Board& board);
void EraseComponent(int column, int line, Board& board);
void BlankComponentCells(int column, int line);  // the screen only
// An x-term of 100 is drawn in five cells, its "x" on the separator column
// after the term's four; erasing it puts the grid's character back there.
bool CoversSeparator(const BoardCell& term);
void RestoreSeparator(int column, int line, int16_t fieldRows);
void HighlightPickedTerm(int n, int slot, int16_t fieldRows);
void WriteScoreAt(int16_t score, int color);  // column 10, row 1

// --- Judging, new equation, game over.
void JudgeBuildRow(int16_t fieldRows, const Board& board, const Equation& equation, bool& valid, bool& stacked);
void TakeNewEquation(int16_t& fieldRows, Board& board, Equation& equation);
void CheckSolved(const Equation& equation, int16_t& score, bool& solved);
bool GameOverCheck(const Board& board);

// --- Levels, scoring and bonus.
uint8_t ReadAllowedGameKey(const KeySet& allowed, KeyTyping typing = KeyTyping::Choice);
// shown: what to offer, when the read takes keys that would do nothing.
uint8_t ReadAllowedGameKey(const KeySet& allowed, const KeySet& shown, KeyTyping typing);
void ReadGameNumber(int maxLength, int16_t& value);
void ChooseLevel(int16_t& level);
void FallDelayForLevel(int16_t level, int16_t& fallDelay);
int LevelBonusPoints(int16_t level);
int SpeedAdjustedBonus(int bonus, long seconds);
// At column 33, row 5: the bonus and its words, or nothing for 0.
void WriteBonusText(int bonus);
void LevelBonus(const Board& board, int16_t level, int16_t& score);

// --- The play loop: a level's start (its counters, delay, frame and clock)
// and its end (the bonus, and on to the next level).
void StartLevel();
void FinishLevel();
// One equation, attempt after attempt, until it reads x = s; false when
// the game ends (Esc or game over).
bool SolveEquation();

// A tone held with the calibrated delay, and one held with the platform's.
void GameTone(int frequencyHz, int ms);
void GameToneRaw(int frequencyHz, int ms);
// Rounded to the nearest integer, halves away from zero.
long RoundHalfAway(double value);
