// The rules that give the falling terms their meaning: judging the build
// row, taking it as the new equation, the solved form, and game over.
#include <cstdlib>
#include <string>
#include <utility>

#include "game/game_state.h"

namespace {

// GAME OVER in half blocks, 43 columns.
constexpr const char* GameOverLetters[3] = {
    "█▀▀▀ █▀▀█ █▄ ▄█ █▀▀▀   █▀▀█ █   █ █▀▀▀ █▀▀█",
    "█ ▀█ █▀▀█ █ ▀ █ █▀▀    █  █ ▀▄ ▄▀ █▀▀  █▀█▀",
    "▀▀▀▀ ▀  ▀ ▀   ▀ ▀▀▀▀   ▀▀▀▀   ▀   ▀▀▀▀ ▀  ▀",
};

struct Note {
  int frequencyHz;
  int ms;
};
constexpr Note GameOverTune[] = {{700, 180}, {700, 180}, {600, 180}, {780, 180}, {700, 385}, {600, 470}};

// Both end columns are included.
bool SideEmpty(const Board& board, int fromColumn, int toColumn, int row) {
  for (int c = fromColumn; c <= toColumn; ++c) {
    if (board[c][row].kind != CellKind::Empty) return false;
  }
  return true;
}

void WriteGameOver(int color) {
  SetTextColor(color);
  for (int i = 0; i < 3; ++i) WriteAt(22, 6 + i, GameOverLetters[i]);
}

void WriteEnterPrompt(int color) {
  SetTextColor(color);
  WriteAt(41, 18, "[Enter]");
}

}  // namespace

// Adds up x-terms and numbers on each side and reduces the row to a * x = b. For 3x + 2 = x + 8
// that gives a = 3 - 1 = 2 and b = 8 - 2 = 6, so x = 3, and the row is valid if slot 9 holds 3.
void JudgeBuildRow(int16_t fieldRows, const Board& board, const Equation& equation, bool& valid, bool& stacked) {
  // After Esc both flags keep the values the caller passed in.
  if (Zakreken().GameEscape) return;
  valid = false;
  stacked = false;
  // Anything in the row above the build row rests on another term. A fall
  // held up at two rows leaves one: there is no row above it then.
  for (int c = 1; c <= BoardColumns && fieldRows > 1; ++c) {
    stacked = stacked || Occupied(board, c, fieldRows - 1);
  }
  long lx = 0, ln = 0, rx = 0, rn = 0;
  for (int c = 1; c <= BoardColumns; ++c) {
    if (c == EqualsColumn) continue;
    const BoardCell& cell = board[c][fieldRows];
    long& x = c < EqualsColumn ? lx : rx;
    long& n = c < EqualsColumn ? ln : rn;
    // The kind decides, not the value: an empty cell carries EmptyValue, 100, which must not enter
    // the sums.
    if (cell.kind == CellKind::XTerm) x += cell.value;
    if (cell.kind == CellKind::Number) n += cell.value;
  }
  const long a = lx - rx;
  const long b = rn - ln;
  // The test for 0 has to stand first, as it keeps the remainder from dividing by zero. A
  // remainder means that x is not whole, so the row cannot match.
  if (a == 0 || b % a != 0) return;
  valid = b / a == equation.slot[9].value;
  // An empty side would count as 0 in the sums: x - 3 on the left with nothing on the right gives
  // x = 3, yet is refused.
  if (SideEmpty(board, 1, 4, fieldRows) || SideEmpty(board, 6, 9, fieldRows)) valid = false;
}

// Copies the build row into slots 1-8, skipping the "=" column, so column 6 becomes slot 5. Slots
// 9 and 10 stay as they are, which keeps the solution for later judging.
void TakeNewEquation(int16_t& fieldRows, Board& board, Equation& equation) {
  if (fieldRows <= 1) return;
  for (int s = 1; s <= 4; ++s) equation.slot[s] = board[s][fieldRows];
  for (int s = 5; s <= 8; ++s) equation.slot[s] = board[s + 1][fieldRows];
  // The build row itself is left alone: once fieldRows drops by one it is row fieldRows + 1, which
  // ShowGameEquation overwrites with the mirrored equation.
  for (int c = 1; c <= BoardColumns; ++c) {
    for (int r = 1; r <= fieldRows - 1; ++r) board[c][r] = EmptyCell;
  }
  // Pack both sides towards "=", keeping their order.
  auto empty = [&](int s) { return equation.slot[s].kind == CellKind::Empty; };
  // A right-hand term may move just one slot per pass, so one in slot 8 needs three passes to
  // reach slot 5. Swaps are made between a filled and an empty slot, so two terms never change
  // places.
  for (int pass = 0; pass < 4; ++pass) {
    for (int j = 1; j <= 3; ++j) {
      if (empty(j + 1) && !empty(j)) std::swap(equation.slot[j], equation.slot[j + 1]);
    }
    for (int j = 5; j <= 7; ++j) {
      if (!empty(j + 1) && empty(j)) std::swap(equation.slot[j], equation.slot[j + 1]);
    }
  }
  // The row above becomes the build row, and its "=" cell is blocked at once.
  --fieldRows;
  if (fieldRows > 1) board[EqualsColumn][fieldRows] = {EmptyValue, CellKind::EqualsBlock};
}

void CheckSolved(const Equation& equation, int16_t& score, bool& solved) {
  // Relies on TakeNewEquation having packed both sides, which brings the terms next to "=" into
  // slots 4 and 5. With solution 7, slot 4 must hold 1x and slot 5 the number 7.
  solved = equation.slot[4].kind == CellKind::XTerm && equation.slot[4].value == 1 &&
           equation.slot[5].kind == CellKind::Number && equation.slot[5].value == equation.slot[9].value;
  if (!solved) return;
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  SetTextColor(11 + 128);
  WriteAt(3, 3, "Goed!");
  for (int i = 1; i <= 100; ++i) GameTone(200 + 4 * i, 2);
  NoSound();
  // Five points, added one at a time so that the score is seen to climb.
  for (int i = 0; i < 5; ++i) {
    ++score;
    CalibratedDelay(20);
    WriteScoreAt(score, 15);
    CalibratedDelay(5);
  }
  NoSound();
  CalibratedDelay(1000);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetTextColor(0);
  SetBackground(0);
  WriteAt(3, 3, "     ");
}

// Does more than test: when row 1 holds something it plays the whole ending and returns true after
// Enter or Esc. Otherwise it returns before touching the screen.
bool GameOverCheck(const Board& board) {
  bool topOccupied = false;
  for (int c = 1; c <= BoardColumns; ++c) topOccupied = topOccupied || Occupied(board, c, 1);
  if (!topOccupied) return false;

  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  SetTextColor(4);
  WriteAt(72, 3, "Rood: ");
  SetTextColor(12 + 128);
  WriteNumber(Zakreken().RedLines);
  HideCursor();
  for (const Note& note : GameOverTune) {
    GameTone(note.frequencyHz, note.ms);
    NoSound();
    Delay(10);
  }
  // The frame closes from top and bottom.
  for (int j = 1; j <= 9; ++j) {
    SetTextColor(1);
    WriteAt(16, j + 2, std::string(54, ' '));
    DrawFrameEdge(j + 3);
    DrawFrameEdge(22 - j);
    WriteAt(16, 24 - j, std::string(53, ' '));
    GameTone(400, 35);
    GameTone(390, 35);
  }
  NoSound();
  SetTextColor(4);
  WriteAt(33, 18, "Druk op [Enter]");
  uint8_t key = 0;
  OfferKeys(Keys({KeyEnter, KeyEsc}));
  while (key != KeyEnter && key != KeyEsc) {
    WriteEnterPrompt(4);
    WaitOrKey(30);
    WriteEnterPrompt(12);
    for (int row = 5; row <= 8; ++row) WriteAt(15, row, "       ");
    WriteAt(20, 4, std::string(41, ' '));
    WriteGameOver(12);
    WaitOrKey(76);
    WriteEnterPrompt(4);
    WaitOrKey(76);
    WriteEnterPrompt(12);
    WriteGameOver(14);
    WaitOrKey(76);
    // Other keys are read and dropped, so they cannot block the wait for Enter or Esc.
    if (KeyPressed()) key = ReadKey();
  }
  return true;
}
