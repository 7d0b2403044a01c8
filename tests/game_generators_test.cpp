/*
 * Checks the equation generator and the two functions that set its number range and term count.
 * Both functions are held against a table; the generator is run 400 times for a chosen pair of
 * levels played and level. Since RunProgram takes a function without arguments, the pair goes in
 * and the equations come out through globals. Besides being solvable, the equations are taken
 * apart again into the parts B, C, D and so on, because sums and differences of those parts must
 * stay in range too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "tests/game_fixtures.h"

namespace {

TEST(GameGenerators, RangeAndFormByLevelAndLevelsPlayed) {
  struct Case {
    int levelsPlayed, level, range, terms;
  };
  // Both arguments matter. Three levels played gives range 25 at levels 8 and 9 alike, but four
  // terms at 8 and six at 9. The range tops out at 99, as the rows for 15 and 40 levels played
  // show.
  const Case cases[] = {
      // A game started at level 1.
      {1, 1, 10, 4},
      {2, 2, 15, 4},
      {3, 3, 20, 4},
      {4, 4, 25, 6},
      {5, 5, 30, 6},
      {6, 6, 35, 6},
      {7, 7, 40, 8},
      {8, 8, 50, 8},
      {9, 9, 55, 8},
      // Started at level 16: six terms in the second level, eight in the third.
      {1, 16, 25, 4},
      {2, 17, 30, 6},
      {3, 18, 35, 8},
      // The middle band, and the ends of both scales.
      {2, 9, 20, 4},
      {3, 9, 25, 6},
      {4, 15, 35, 6},
      {5, 15, 40, 8},
      {3, 8, 25, 4},
      {14, 21, 95, 8},
      {15, 21, 99, 8},
      {40, 60, 99, 8},
      {1, 12, 20, 4},
      {1, 11, 15, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "k=" << c.levelsPlayed << " L=" << c.level);
    EXPECT_EQ(RangeFor(static_cast<int16_t>(c.levelsPlayed), static_cast<int16_t>(c.level)), c.range);
    EXPECT_EQ(TermCountFor(static_cast<int16_t>(c.levelsPlayed), static_cast<int16_t>(c.level)), c.terms);
  }
}

// Equations made over many clock seeds, for one (levels played, level).
int16_t GenLevelsPlayed = 1;
int16_t GenLevel = 1;
std::vector<Equation> Generated;
std::vector<int16_t> GeneratedRange;

// The range is read back right after its equation, so entry i of GeneratedRange belongs to entry i
// of Generated.
int GenerateMany() {
  for (int i = 0; i < 400; ++i) {
    Delay(10 + i % 7);  // a new clock seed each time
    Equation e;
    GenerateGameEquation(GenLevelsPlayed, GenLevel, e);
    Generated.push_back(e);
    GeneratedRange.push_back(Zakreken().NumberRange);
  }
  return 0;
}

// The vectors outlive a test, so they are emptied before the run. The equations are returned as a
// copy, but GeneratedRange is left in place and holds the ranges of the latest call until the next
// one.
std::vector<Equation> GenerateFor(int levelsPlayed, int level) {
  GenLevelsPlayed = static_cast<int16_t>(levelsPlayed);
  GenLevel = static_cast<int16_t>(level);
  Generated.clear();
  GeneratedRange.clear();
  RunProgram(GenerateMany, "");
  return Generated;
}

// Sums of parts may cancel to zero, while a shown term may not, hence two checks. With n = 15, -15
// passes both, 0 passes only this one and 16 passes neither.
bool In0ToN(long v, int n) { return std::labs(v) <= n; }
bool In1ToN(long v, int n) { return std::labs(v) >= 1 && std::labs(v) <= n; }

// Every shown term nonzero and within the range, the solution in +-1..n
// and really a solution, the x-coefficients of the sides apart.
void ExpectSoundEquation(const Equation& e, int n) {
  const int s = e.slot[9].value;
  EXPECT_TRUE(In1ToN(s, n)) << s;
  // Totals per side: x-coefficients in lx and rx, plain numbers in ln and rn. Slots 1-4 are the
  // left side, 5-8 the right.
  long lx = 0, ln = 0, rx = 0, rn = 0;
  for (int slot = 1; slot <= 8; ++slot) {
    const BoardCell& t = e.slot[slot];
    if (t.kind == CellKind::Empty) {
      EXPECT_EQ(t.value, 100);
      continue;
    }
    EXPECT_TRUE(In1ToN(t.value, n)) << "slot " << slot << " = " << t.value;
    long& x = slot <= 4 ? lx : rx;
    long& c = slot <= 4 ? ln : rn;
    (t.kind == CellKind::XTerm ? x : c) += t.value;
  }
  // For 3x + 2 = x + 8 with s = 3 both sides come to 11. Equal x-totals would cancel x out,
  // leaving either no solution or every number as one.
  EXPECT_EQ(lx * s + ln, rx * s + rn);
  EXPECT_NE(lx, rx);
  EXPECT_EQ(e.slot[9].kind, CellKind::Empty);
  EXPECT_EQ(e.slot[10].kind, CellKind::Empty);
}

int SlotValue(const Equation& e, int kind, int fromSlot, int toSlot, int which = 0) {
  for (int s = fromSlot; s <= toSlot; ++s) {
    // The count goes down only on a term of the right kind, as && skips the decrement otherwise;
    // which = 1 therefore finds the second such term.
    if (e.slot[s].kind == kind && which-- == 0) return e.slot[s].value;
  }
  ADD_FAILURE() << "no such term";
  return 0;
}

TEST(GameGenerators, FourTermsKeepEveryCondition) {
  const auto equations = GenerateFor(2, 2);
  std::set<int> leftOrders, rightOrders, solutions;
  for (const Equation& e : equations) {
    const int n = 15;
    ExpectSoundEquation(e, n);
    EXPECT_EQ(e.slot[10].value, 4);
    for (const int empty : {1, 2, 7, 8}) EXPECT_EQ(e.slot[empty].kind, CellKind::Empty);
    // One x-term and one number on each side, in slots 3-4 and 5-6.
    EXPECT_NE(e.slot[3].kind, e.slot[4].kind);
    EXPECT_NE(e.slot[5].kind, e.slot[6].kind);
    for (const int s : {3, 4, 5, 6}) EXPECT_NE(e.slot[s].kind, CellKind::Empty);
    leftOrders.insert(e.slot[3].kind);
    rightOrders.insert(e.slot[5].kind);
    solutions.insert(e.slot[9].value);
    // (B + D)x + C = Dx + (P + C): recover B and P.
    const int d = SlotValue(e, CellKind::XTerm, 5, 6);
    // Example: 5x + 4 = 3x + 14 with solution 5 gives D = 3, B = 5 - 3 = 2 and P = 14 - 4 = 10,
    // which is 2 * 5.
    const int b = SlotValue(e, CellKind::XTerm, 3, 4) - d;
    const int p = SlotValue(e, CellKind::Number, 5, 6) - SlotValue(e, CellKind::Number, 3, 4);
    EXPECT_EQ(p, b * e.slot[9].value);
    EXPECT_TRUE(In0ToN(p, n));
  }
  // Two different first kinds mean that both orders, x first and number first, turned up on that
  // side.
  EXPECT_EQ(leftOrders.size(), 2u);
  EXPECT_EQ(rightOrders.size(), 2u);
  EXPECT_GT(solutions.size(), 5u);
  EXPECT_EQ(GeneratedRange.front(), 15);
}

TEST(GameGenerators, SixTermsKeepEveryCondition) {
  const auto equations = GenerateFor(4, 4);
  const int n = 25;
  for (const Equation& e : equations) {
    ExpectSoundEquation(e, n);
    EXPECT_EQ(e.slot[10].value, 6);
    const int kinds[] = {0, 0, 2, 1, 2, 1, 2, 1, 0};  // fixed order, slots 2-7
    for (int s = 1; s <= 8; ++s) EXPECT_EQ(e.slot[s].kind, kinds[s]) << "slot " << s;
    // The form is (B+D)x + (C+F) + Ex = (P+C) + (D+E)x + F. E and F stand alone, so they are read
    // first and the others follow by subtraction. 4x + 9 + 2x = 10 + 3x + 5 gives E = 2, F = 5, D
    // = 1, B = 3, C = 4, P = 6, with solution 2.
    const int ee = e.slot[4].value, f = e.slot[7].value;
    const int d = e.slot[6].value - ee, b = e.slot[2].value - d, c = e.slot[3].value - f;
    const int p = e.slot[5].value - c;
    EXPECT_EQ(p, b * e.slot[9].value);
    for (const long v : {p, b + d + ee, p + c + f, b - ee, p - f}) EXPECT_TRUE(In0ToN(v, n)) << v;
  }
}

TEST(GameGenerators, EightTermsKeepEveryCondition) {
  const auto equations = GenerateFor(7, 7);
  const int n = 40;
  std::set<int> leftOrders, rightOrders;
  for (const Equation& e : equations) {
    ExpectSoundEquation(e, n);
    EXPECT_EQ(e.slot[10].value, 8);
    // Either (B+D)x, (C+F), (E+H)x, G or (C+F), (B+D)x, G, (E+H)x on the left;
    // (D+E)x, (P+C), Hx, (F+G) or (P+C), (D+E)x, (F+G), Hx on the right.
    const bool xFirstLeft = e.slot[1].kind == CellKind::XTerm;
    const bool xFirstRight = e.slot[5].kind == CellKind::XTerm;
    leftOrders.insert(xFirstLeft);
    rightOrders.insert(xFirstRight);
    for (int s = 1; s <= 8; ++s) {
      // Kinds alternate within a side, and both sides begin on an odd slot, so odd slots share the
      // first term's kind and even slots have the other.
      const bool xSlot = (s % 2 == 1) == (s <= 4 ? xFirstLeft : xFirstRight);
      EXPECT_EQ(e.slot[s].kind, xSlot ? CellKind::XTerm : CellKind::Number) << "slot " << s;
    }
    // Swapping the order of a side never swaps two terms of the same kind, so the first and second
    // of a kind mean the same parts in both forms.
    const int bd = SlotValue(e, 2, 1, 4, 0), eh = SlotValue(e, 2, 1, 4, 1);
    const int cf = SlotValue(e, 1, 1, 4, 0), g = SlotValue(e, 1, 1, 4, 1);
    const int de = SlotValue(e, 2, 5, 8, 0), h = SlotValue(e, 2, 5, 8, 1);
    const int pc = SlotValue(e, 1, 5, 8, 0), fg = SlotValue(e, 1, 5, 8, 1);
    // H and G stand alone on their sides. Every other part comes from a term whose other part is
    // already known, so the order of these declarations matters.
    const int ee = eh - h, d = de - ee, b = bd - d, f = fg - g, c = cf - f, p = pc - c;
    EXPECT_EQ(p, b * e.slot[9].value);
    const long sums[] = {p,         b + d + ee, p + c + f, b + d + ee + h, c + f + g,  d + ee + h, p + c + f + g,
                         b + d - h, b - ee,     p - f,     b + h,          b - ee - h, p + c - g,  p - f - g};
    for (const long v : sums) EXPECT_TRUE(In0ToN(v, n)) << v;
  }
  EXPECT_EQ(leftOrders.size(), 2u);
  EXPECT_EQ(rightOrders.size(), 2u);
}

TEST(GameGenerators, LargestRangeStaysSound) {
  for (const Equation& e : GenerateFor(15, 21)) ExpectSoundEquation(e, 99);
  EXPECT_EQ(GeneratedRange.back(), 99);
}

}  // namespace
