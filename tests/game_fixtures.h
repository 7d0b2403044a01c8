// Small builders for the game's tests: boards, equations, key scripts.
#pragma once
#include <initializer_list>
#include <string>

#include "game/game_state.h"
#include "tests/harness.h"

struct SlotTerm {
  int slot;
  int value;
  int kind;
};

inline Equation MakeEquation(std::initializer_list<SlotTerm> terms, int solution) {
  Equation e;
  for (BoardCell& s : e.slot) s = EmptyCell;
  for (const SlotTerm& t : terms) {
    e.slot[t.slot] = {static_cast<int16_t>(t.value), static_cast<int16_t>(t.kind)};
  }
  e.slot[9].value = static_cast<int16_t>(solution);
  return e;
}

inline void ClearBoard(Board& board) {
  for (auto& column : board) {
    for (BoardCell& cell : column) cell = EmptyCell;
  }
}

inline BoardCell NumberCell(int v) { return {static_cast<int16_t>(v), CellKind::Number}; }
inline BoardCell XCell(int v) { return {static_cast<int16_t>(v), CellKind::XTerm}; }

// From start-up to the level choice; the splash and title screen each take
// an Enter.
inline std::string ToLevelChoice() { return ToMenu(false) + "4{Enter}{Enter}"; }
inline std::string ToGame(int level) { return ToLevelChoice() + std::to_string(level) + "{Enter}"; }
