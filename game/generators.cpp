// The game's random equations of 4, 6 and 8 terms with a whole solution.
#include <cstdlib>
#include <initializer_list>

#include "game/game_state.h"

namespace {

// Extra range by level: from the first level of each band on.
struct LevelBand {
  int16_t fromLevel;
  int16_t value;
};
constexpr LevelBand ExtraRange[] = {{1, 0}, {8, 5}, {12, 10}, {16, 15}, {21, 20}};

// Levels played up to which an equation has 4 or 6 terms, by level band.
struct FormBand {
  int16_t fromLevel;
  int16_t maxPlayedFor4;
  int16_t maxPlayedFor6;
};
constexpr FormBand Forms[] = {{1, 3, 6}, {9, 2, 4}, {16, 1, 2}};

template <typename Band, size_t N>
const Band& BandFor(const Band (&bands)[N], int16_t level) {
  size_t i = 0;
  while (i + 1 < N && level >= bands[i + 1].fromLevel) ++i;
  return bands[i];
}

// (a draw below n, plus 1) times a random sign: +-1..n, never 0.
int DrawTerm(int n) {
  const int size = Random(n) + 1;
  return Random(2) == 0 ? -size : size;
}

struct Draw {
  long a, b, c, d, e, f, g, h, p;  // A is the solution, P = B * A
};

bool AllIn1ToN(std::initializer_list<long> values, int n) {
  for (const long v : values) {
    if (std::labs(v) < 1 || std::labs(v) > n) return false;
  }
  return true;
}

bool AllIn0ToN(std::initializer_list<long> values, int n) {
  for (const long v : values) {
    if (std::labs(v) > n) return false;
  }
  return true;
}

// Draws the first count of A, B, C, ... afresh, all of them each time,
// until 0 < |P + C| <= n and the form's own conditions hold.
template <typename Accept>
Draw DrawUntil(int n, int count, Accept accept) {
  Draw v{};
  long* values[] = {&v.a, &v.b, &v.c, &v.d, &v.e, &v.f, &v.g, &v.h};
  do {
    for (int i = 0; i < count; ++i) *values[i] = DrawTerm(n);
    v.p = v.b * v.a;
  } while (!(std::labs(v.p + v.c) > 0 && std::labs(v.p + v.c) <= n && accept(v)));
  return v;
}

BoardCell X(long v) { return {static_cast<int16_t>(v), CellKind::XTerm}; }
BoardCell Num(long v) { return {static_cast<int16_t>(v), CellKind::Number}; }

// One side's terms from its first slot on, in one order or the other.
void PlaceSide(Equation& e, int firstSlot, std::initializer_list<BoardCell> order,
               std::initializer_list<BoardCell> otherOrder) {
  int slot = firstSlot;
  for (const BoardCell& term : Random(2) == 0 ? order : otherOrder) e.slot[slot++] = term;
}

void StartEquation(Equation& e, long solution, int16_t terms) {
  for (BoardCell& slot : e.slot) slot = EmptyCell;
  e.slot[9].value = static_cast<int16_t>(solution);
  e.slot[10].value = terms;
}

void FourTerms(int n, Equation& e) {
  Randomize();
  const Draw v = DrawUntil(n, 4, [n](const Draw& v) {
    return AllIn1ToN({v.b + v.d, v.p + v.c}, n) && AllIn0ToN({v.p}, n);
  });
  // (B + D)x + C = Dx + (P + C)
  StartEquation(e, v.a, 4);
  PlaceSide(e, 3, {X(v.b + v.d), Num(v.c)}, {Num(v.c), X(v.b + v.d)});
  Randomize();
  PlaceSide(e, 5, {X(v.d), Num(v.p + v.c)}, {Num(v.p + v.c), X(v.d)});
}

void SixTerms(int n, Equation& e) {
  Randomize();
  const Draw v = DrawUntil(n, 6, [n](const Draw& v) {
    return AllIn1ToN({v.b + v.d, v.p + v.c, v.c + v.f, v.d + v.e}, n) &&
           AllIn0ToN({v.p, v.b + v.d + v.e, v.p + v.c + v.f, v.b - v.e, v.p - v.f}, n);
  });
  // (B + D)x + (C + F) + Ex = (P + C) + (D + E)x + F, in this order.
  StartEquation(e, v.a, 6);
  const BoardCell terms[] = {X(v.b + v.d), Num(v.c + v.f), X(v.e), Num(v.p + v.c), X(v.d + v.e), Num(v.f)};
  for (int i = 0; i < 6; ++i) e.slot[2 + i] = terms[i];
}

void EightTerms(int n, Equation& e) {
  Randomize();
  const Draw v = DrawUntil(n, 8, [n](const Draw& v) {
    return AllIn1ToN({v.b + v.d, v.p + v.c, v.c + v.f, v.d + v.e, v.f + v.g, v.e + v.h}, n) &&
           AllIn0ToN({v.p, v.b + v.d + v.e, v.p + v.c + v.f, v.b + v.d + v.e + v.h, v.c + v.f + v.g, v.d + v.e + v.h,
                      v.p + v.c + v.f + v.g, v.b + v.d - v.h, v.b - v.e, v.p - v.f, v.b + v.h, v.b - v.e - v.h,
                      v.p + v.c - v.g, v.p - v.f - v.g},
                     n);
  });
  // (B + D)x + (C + F) + (E + H)x + G = (D + E)x + (P + C) + Hx + (F + G)
  StartEquation(e, v.a, 8);
  const BoardCell bd = X(v.b + v.d), cf = Num(v.c + v.f), eh = X(v.e + v.h), g = Num(v.g);
  PlaceSide(e, 1, {bd, cf, eh, g}, {cf, bd, g, eh});
  Randomize();
  const BoardCell de = X(v.d + v.e), pc = Num(v.p + v.c), h = X(v.h), fg = Num(v.f + v.g);
  PlaceSide(e, 5, {de, pc, h, fg}, {pc, de, fg, h});
}

}  // namespace

int16_t RangeFor(int16_t levelsPlayed, int16_t level) {
  const int base = levelsPlayed >= 15 ? 79 : 10 + 5 * (levelsPlayed - 1);
  return static_cast<int16_t>(base + BandFor(ExtraRange, level).value);
}

int TermCountFor(int16_t levelsPlayed, int16_t level) {
  const FormBand& form = BandFor(Forms, level);
  if (levelsPlayed <= form.maxPlayedFor4) return 4;
  if (levelsPlayed <= form.maxPlayedFor6) return 6;
  return 8;
}

void GenerateGameEquation(int16_t levelsPlayed, int16_t level, Equation& equation) {
  Zakreken().NumberRange = RangeFor(levelsPlayed, level);
  switch (TermCountFor(levelsPlayed, level)) {
    case 4:
      FourTerms(Zakreken().NumberRange, equation);
      break;
    case 6:
      SixTerms(Zakreken().NumberRange, equation);
      break;
    default:
      EightTerms(Zakreken().NumberRange, equation);
      break;
  }
}
