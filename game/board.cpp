// The board, the falling component and the keys that steer it, the fall's
// timing and the red lines that shrink the field.
#include "game/game_state.h"
#include "platform/learning_events.h"

namespace {

int RowOf(int line) { return (line + 1) / 2; }

// Every waiting key is read; only the last counts. False on Esc.
bool ReadWaitingKeys(uint8_t& key) {
  while (KeyPressed()) {
    key = ReadGameKey();
    if (Zakreken().GameEscape) return false;
  }
  return true;
}

// Grow (step +1) or shrink (step -1) the component, once per fall; held
// down, the key lets the value run on at the keyboard's repeat rate.
// False when the key handling must stop: Esc, or a keyboard too slow.
bool ChangeSize(Board& board, int column, int line, BoardCell& component, uint8_t& key, int step) {
  const int limit = 2 * Zakreken().NumberRange;
  int slow = 0;
  bool keyRead;
  do {
    component.value = static_cast<int16_t>(component.value + step);
    DrawComponent(component, column, line, board);
    const TimeOfDay before = GetTimeOfDay();
    WaitOrKey(650);
    CalibratedDelay(KeyPressed() ? 76 : 160);
    if (HundredthsSince(before, GetTimeOfDay()) > 15) ++slow;
    if (slow > 8) return false;
    keyRead = KeyPressed();
    if (!keyRead) {
      key = GameKeyNone;
    } else if (!ReadWaitingKeys(key)) {
      return false;
    }
  } while (
      key == (step > 0 ? KeyUp : KeyDown) && keyRead &&
      (step > 0 ? component.value < limit && component.value < 99 : component.value > -limit && component.value > -99));
  return true;
}

void MoveSideways(Board& board, int& column, int line, BoardCell& component, uint8_t& key, int by) {
  EraseComponent(column, line, board);
  column += by;
  DrawComponent(component, column, line, board);
  WaitOrKey(Zakreken().FallDelay);
  if (KeyPressed()) key = ReadGameKey();
  // A key read during the move's wait only counts as a fast drop.
  if (!IsFastDropKey(key)) key = GameKeyNone;
}

}  // namespace

bool Occupied(const Board& board, int column, int row) { return board[column][row].kind != CellKind::Empty; }

bool IsFastDropKey(uint8_t key) {
  return key == GameKeySpace || key == KeyHome || key == KeyEnd || key == 'W' || key == 'w';
}

bool IsSignKey(uint8_t key) {
  return key == GameKeyTab || key == '+' || key == '-' || key == KeyPgUp || key == KeyPgDn;
}

void WaitOrKey(int16_t ms) {
  if (ms < 75) {
    int count = 0;
    do {
      Delay(1);
      ++count;
    } while (!KeyPressed() && count <= ms);
    return;
  }
  const TimeOfDay start = GetTimeOfDay();
  long elapsed;
  for (;;) {
    elapsed = HundredthsSince(start, GetTimeOfDay());
    if (elapsed < 0) return;
    if (KeyPressed() || 10 * elapsed > ms - 24) break;
    IdleWait();
  }
  // More than 100 ms late: the machine was held up.
  if (10 * elapsed > ms + 76) Zakreken().OverrunFlag = 1;
}

uint8_t ReadGameKey() {
  Zakreken().GameEscape = 0;
  uint8_t key = ReadKey();
  if (key == 0) key = ReadKey();
  if (key == KeyEsc) Zakreken().GameEscape = 1;
  return key;
}

void PickNextComponent(int n, const Equation& equation, BoardCell& component, int16_t (&pickedSlots)[9]) {
  if (n == 1) {
    for (int16_t& slot : pickedSlots) slot = 0;
  }
  auto fresh = [&](int s) {
    if (equation.slot[s].kind == CellKind::Empty) return false;
    for (int i = 1; i < n && i <= 8; ++i) {
      if (pickedSlots[i] == s) return false;
    }
    return true;
  };
  int slot = 0;
  if (n == 1) {
    slot = 8;
    for (int s = 1; s <= 8; ++s) {
      if (equation.slot[s].kind == CellKind::XTerm) {
        slot = s;
        break;
      }
    }
  } else if (n == 2) {
    slot = 1;
    for (int s = 8; s >= 1; --s) {
      if (equation.slot[s].kind == CellKind::Number) {
        slot = s;
        break;
      }
    }
  } else if (n % 2 == 1) {
    for (slot = 1; slot < 8 && !fresh(slot); ++slot) {
    }
  } else {
    for (slot = 8; slot > 1 && !fresh(slot); --slot) {
    }
  }
  if (n >= 1 && n <= 8) pickedSlots[n] = static_cast<int16_t>(slot);
  component = equation.slot[slot];
  HighlightPickedTerm(n, slot, Zakreken().FieldRows);
}

void DropComponent(int16_t& fieldRows, BoardCell& component, Board& board) {
  OfferKeys(Keys({KeyLeft, KeyRight, KeyUp, KeyDown, KeyEnd, KeyPgDn, KeyEsc}));
  Zakreken().GameEscape = 0;
  int column = EqualsColumn;
  int line = 1;
  uint8_t key = GameKeyNone;
  bool grown = false;
  bool shrunk = false;
  for (;;) {
    Zakreken().OverrunFlag = 0;
    int startRow = RowOf(line);
    if (line > 1) EraseComponent(column, line - 1, board);
    DrawComponent(component, column, line, board);
    const bool upperLine = line % 2 == 1;
    if (key == KeyUp) grown = true;
    if (key == KeyDown) shrunk = true;
    if (key == KeyUp || key == KeyDown) {
      CalibratedDelay(100);
      key = GameKeyNone;
    } else {
      WaitOrKey(Zakreken().FallDelay);
    }
    if (KeyPressed()) HandleGameKeys(board, column, line, component, key, grown, shrunk);
    if (Zakreken().GameEscape) return;
    if (Zakreken().OverrunFlag) {
      for (int i = 0; i < 4; ++i) OverrunPenalty(fieldRows, column, line, startRow, component, board);
    }
    if (!IsFastDropKey(key)) ++line;
    if (upperLine && Occupied(board, column, startRow + 1)) return;  // landed
  }
}

void HandleGameKeys(Board& board, int& column, int& line, BoardCell& component, uint8_t& key, bool& grown,
                    bool& shrunk) {
  int row = RowOf(line);
  if (!ReadWaitingKeys(key)) return;
  const int limit = 2 * Zakreken().NumberRange;
  if (key == KeyUp && !grown && (component.value < limit || component.value <= 99)) {
    grown = true;
    if (!ChangeSize(board, column, line, component, key, +1)) return;
  }
  if (IsSignKey(key)) {
    component.value = static_cast<int16_t>(-component.value);
    DrawComponent(component, column, line, board);
  }
  if (key == KeyDown && !shrunk && (component.value > -limit || component.value >= -99)) {
    shrunk = true;
    if (!ChangeSize(board, column, line, component, key, -1)) return;
  }
  // A component cannot move beside a wall or a term, nor off anything it
  // rests on, nor into a column where it would rest at once.
  if (key == KeyLeft && column != 1 && !Occupied(board, column - 1, row) && !Occupied(board, column, row + 1) &&
      !Occupied(board, column - 1, row + 1)) {
    MoveSideways(board, column, line, component, key, -1);
  } else if (key == KeyRight && column != BoardColumns && !Occupied(board, column + 1, row) &&
             !Occupied(board, column, row + 1) && !Occupied(board, column + 1, row + 1)) {
    MoveSideways(board, column, line, component, key, +1);
  }
  if (IsFastDropKey(key) && !Occupied(board, column, row + 1)) {
    do {
      EraseComponent(column, line, board);
      ++line;
      DrawComponent(component, column, line, board);
      row = RowOf(line);
    } while (!Occupied(board, column, row + 1));
  }
}

void AddRedLine(int16_t& redLines, Board& board, int16_t& fieldRows) {
  if (fieldRows <= 1) return;
  ++redLines;
  --fieldRows;
  for (int i = 1; i <= 10; ++i) GameTone(800 - 50 * i, 30);
  NoSound();
  GameTone(600, 5);
  NoSound();
  GameTone(300, 15);
  NoSound();

  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  SetTextColor(1);
  DrawFrameEdge(23);
  SetTextColor(12);
  MoveCursor(78, 3);
  WriteNumber(redLines);

  // Terms of 100x above the build row, whose "x" the blanking below would
  // leave on a separator.
  bool wide[BoardColumns + 1][BoardRows + 1] = {};
  for (int c = 1; c <= BoardColumns; ++c) {
    for (int r = 1; r <= fieldRows; ++r) wide[c][r] = CoversSeparator(board[c][r]);
  }
  // Everything from the build row down moves up a row; the field above
  // is emptied and a red row joins the bottom.
  for (int c = 1; c <= BoardColumns; ++c) {
    for (int j = 1; j <= 9; ++j) board[c][j] = board[c][j + 1];
    for (int j = 1; j <= fieldRows - 1; ++j) board[c][j] = EmptyCell;
    board[c][11 - redLines] = {EmptyValue, CellKind::RedCell};
  }
  // The blanking reaches the new build row's upper line: a term that had
  // stacked on the "=" block was drawn there, is no longer on the board,
  // and no later routine would wipe it.
  SetBackground(0);
  for (int fieldLine = 1; fieldLine <= 2 * fieldRows - 1; ++fieldLine) {
    for (int c = 1; c <= BoardColumns; ++c) {
      MoveCursor(5 * c + 15, fieldLine + 3);
      WriteText("    ");
    }
  }
  for (int c = 1; c <= BoardColumns; ++c) {
    for (int r = 1; r <= fieldRows; ++r) {
      if (wide[c][r]) RestoreSeparator(c, 2 * r - 1, fieldRows);
    }
  }
  MoveCursor(1, 1);
  HideCursor();
}

void OverrunPenalty(int16_t& fieldRows, int& column, int& line, int& startRow, BoardCell& component, Board& board) {
  if (fieldRows <= 1) return;
  if (line >= 2 * fieldRows - 4) {
    EraseComponent(column, line, board);
    if (line > 2) line -= 2;
  }
  AddRedLine(Zakreken().RedLines, board, fieldRows);
  DrawComponent(component, column, line, board);
  startRow = RowOf(line);
  Zakreken().GameScore = static_cast<int16_t>(RoundHalfAway(Zakreken().GameScore * 0.8));
  TellLearning({.kind = LearningEventKind::GameRedLines, .score = Zakreken().GameScore, .value = Zakreken().RedLines});
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  SetBackground(0);
  MoveCursor(10, 1);
  WriteText("       ");
  WriteScoreAt(Zakreken().GameScore, 12);
}

void ClearLandedComponents(Board& board) {
  for (int c = 1; c <= BoardColumns; ++c) {
    for (int r = 1; r <= BoardRows; ++r) {
      if (board[c][r].kind == CellKind::Number || board[c][r].kind == CellKind::XTerm) {
        EraseComponent(c, 2 * r - 1, board);
      }
    }
  }
}

void ClearField(int16_t redLines, Board& board) {
  for (int c = 1; c <= BoardColumns; ++c) {
    for (int r = 1; r <= 9 - redLines; ++r) board[c][r] = EmptyCell;
  }
}

int16_t CountTerms(const Equation& equation) {
  int16_t count = 0;
  for (int s = 1; s <= 8; ++s) count = static_cast<int16_t>(count + (equation.slot[s].kind != 0));
  return count;
}
