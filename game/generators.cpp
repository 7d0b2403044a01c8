// The game's random equations of 4, 6 and 8 terms with a whole solution.
#include <cstdlib>

#include "game/game_state.h"

int16_t NumberRange = 0;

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

bool In1ToN(long v, int n) { return std::labs(v) >= 1 && std::labs(v) <= n; }
bool In0ToN(long v, int n) { return std::labs(v) <= n; }

BoardCell X(long v) { return {static_cast<int16_t>(v), CellKind::XTerm}; }
BoardCell Num(long v) { return {static_cast<int16_t>(v), CellKind::Number}; }

void ClearEquation(GameEquation& equation) {
  for (BoardCell& slot : equation.slot) slot = EmptyCell;
}

void FourTerms(int n, GameEquation& e) {
  Randomize();
  long a, b, c, d, p;
  do {
    a = DrawTerm(n);
    b = DrawTerm(n);
    c = DrawTerm(n);
    d = DrawTerm(n);
    p = b * a;
  } while (!(std::labs(p + c) > 0 && std::labs(p + c) <= n && In1ToN(b + d, n) && In1ToN(p + c, n) &&
             In0ToN(p, n)));
  ClearEquation(e);
  // (B + D)x + C = Dx + (P + C), each side in a random order.
  if (Random(2) == 0) {
    e.slot[3] = X(b + d);
    e.slot[4] = Num(c);
  } else {
    e.slot[3] = Num(c);
    e.slot[4] = X(b + d);
  }
  Randomize();
  if (Random(2) == 0) {
    e.slot[5] = X(d);
    e.slot[6] = Num(p + c);
  } else {
    e.slot[5] = Num(p + c);
    e.slot[6] = X(d);
  }
  e.slot[9].value = static_cast<int16_t>(a);
  e.slot[10].value = 4;
}

void SixTerms(int n, GameEquation& e) {
  Randomize();
  long a, b, c, d, ee, f, p;
  for (;;) {
    a = DrawTerm(n);
    b = DrawTerm(n);
    c = DrawTerm(n);
    d = DrawTerm(n);
    ee = DrawTerm(n);
    f = DrawTerm(n);
    p = b * a;
    if (!(std::labs(p + c) > 0 && std::labs(p + c) <= n)) continue;
    if (!(In1ToN(b + d, n) && In1ToN(p + c, n) && In1ToN(c + f, n) && In1ToN(d + ee, n))) continue;
    if (In0ToN(p, n) && In0ToN(b + d + ee, n) && In0ToN(p + c + f, n) && In0ToN(b - ee, n) &&
        In0ToN(p - f, n)) {
      break;
    }
  }
  ClearEquation(e);
  // (B + D)x + (C + F) + Ex = (P + C) + (D + E)x + F
  e.slot[2] = X(b + d);
  e.slot[3] = Num(c + f);
  e.slot[4] = X(ee);
  e.slot[5] = Num(p + c);
  e.slot[6] = X(d + ee);
  e.slot[7] = Num(f);
  e.slot[9].value = static_cast<int16_t>(a);
  e.slot[10].value = 6;
}

void EightTerms(int n, GameEquation& e) {
  Randomize();
  long a, b, c, d, ee, f, g, h, p;
  for (;;) {
    a = DrawTerm(n);
    b = DrawTerm(n);
    c = DrawTerm(n);
    d = DrawTerm(n);
    ee = DrawTerm(n);
    f = DrawTerm(n);
    g = DrawTerm(n);
    h = DrawTerm(n);
    p = b * a;
    if (!(std::labs(p + c) > 0 && std::labs(p + c) <= n)) continue;
    const long shown[] = {b + d, p + c, c + f, d + ee, f + g, ee + h};
    const long sums[] = {p,         b + d + ee,     p + c + f,      b + d + ee + h, c + f + g,
                         d + ee + h, p + c + f + g, b + d - h,      b - ee,         p - f,
                         b + h,     b - ee - h,     p + c - g,      p - f - g};
    bool ok = true;
    for (const long v : shown) ok = ok && In1ToN(v, n);
    for (const long v : sums) ok = ok && In0ToN(v, n);
    if (ok) break;
  }
  ClearEquation(e);
  // (B + D)x + (C + F) + (E + H)x + G = (D + E)x + (P + C) + Hx + (F + G)
  if (Random(2) == 0) {
    e.slot[1] = X(b + d);
    e.slot[2] = Num(c + f);
    e.slot[3] = X(ee + h);
    e.slot[4] = Num(g);
  } else {
    e.slot[1] = Num(c + f);
    e.slot[2] = X(b + d);
    e.slot[3] = Num(g);
    e.slot[4] = X(ee + h);
  }
  Randomize();
  if (Random(2) == 0) {
    e.slot[5] = X(d + ee);
    e.slot[6] = Num(p + c);
    e.slot[7] = X(h);
    e.slot[8] = Num(f + g);
  } else {
    e.slot[5] = Num(p + c);
    e.slot[6] = X(d + ee);
    e.slot[7] = Num(f + g);
    e.slot[8] = X(h);
  }
  e.slot[9].value = static_cast<int16_t>(a);
  e.slot[10].value = 8;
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

void GenerateGameEquation(int16_t levelsPlayed, int16_t level, GameEquation& equation) {
  NumberRange = RangeFor(levelsPlayed, level);
  switch (TermCountFor(levelsPlayed, level)) {
    case 4: FourTerms(NumberRange, equation); break;
    case 6: SixTerms(NumberRange, equation); break;
    default: EightTerms(NumberRange, equation); break;
  }
}
