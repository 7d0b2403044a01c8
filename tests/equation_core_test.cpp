#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "equation/equation.h"
#include "platform/machine.h"
#include "tests/equation_scene.h"

namespace {

void ExpectSlot(const Equation& e, int s, int value, int kind) {
  EXPECT_EQ(e.slot[s].value, value) << "slot " << s;
  EXPECT_EQ(e.slot[s].kind, kind) << "slot " << s;
}

}  // namespace

TEST(EquationCore, NumberOfTextReadsTypedAnswers) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0}, {"00", 0}, {"-0", 0}, {"06", 6}, {"-12", -12}, {"999", 999}, {"-99", -99}, {"7", 7}};
  for (const auto& c : cases) EXPECT_EQ(NumberOfText(c.text), c.value) << c.text;
}

TEST(EquationCore, FactorPairsStayInRangeOverManySeeds) {
  bool sawNegativeCoefficient = false, sawTen = false, saw64 = false;
  for (uint32_t seed = 0; seed < 20000; ++seed) {
    SetRandomSeed(seed * 2654435761u);
    int16_t a = 0, x = 0;
    PickFactorPair(a, x);
    ASSERT_GE(std::abs(a), 2);
    ASSERT_LE(std::abs(a), 10);
    ASSERT_GE(std::abs(x), 1);
    ASSERT_LE(std::abs(x), 10);
    ASSERT_LE(std::abs(a * x), 64) << a << " " << x;
    sawNegativeCoefficient |= a < 0;
    sawTen |= std::abs(a) == 10 || std::abs(x) == 10;
    saw64 |= std::abs(a * x) == 64;
  }
  // The whole range is reachable, up to 8 times 8.
  EXPECT_TRUE(sawNegativeCoefficient);
  EXPECT_TRUE(sawTen);
  EXPECT_TRUE(saw64);
}

TEST(EquationCore, GeneratedEquationsAreSolvableAndSmallOverManySeeds) {
  int xFirstLeft = 0, xFirstRight = 0;
  for (uint32_t seed = 0; seed < 5000; ++seed) {
    SetRandomSeed(seed * 2654435761u + 17);
    Equation e{};
    PickEquation(10, e);
    for (const int s : {1, 2, 7, 8}) ExpectSlot(e, s, 100, Empty);
    ASSERT_EQ(e.slot[9].kind, Empty);
    ASSERT_EQ(e.slot[10].value, 4);
    ASSERT_EQ(e.slot[10].kind, Empty);
    // Each side holds one number and one x-term, in either order.
    ASSERT_NE(e.slot[3].kind, e.slot[4].kind);
    ASSERT_NE(e.slot[5].kind, e.slot[6].kind);
    for (int s = 3; s <= 6; ++s) {
      ASSERT_TRUE(e.slot[s].kind == Number || e.slot[s].kind == XTerm);
      ASSERT_NE(e.slot[s].value, 0) << "zero term, seed " << seed;
    }
    const int x = e.slot[9].value;
    ASSERT_GE(std::abs(x), 1);
    ASSERT_LE(std::abs(x), 5);
    ASSERT_LE(std::abs(LeftXCoefficient(e)), 10);
    ASSERT_LE(std::abs(RightConstant(e)), 15);
    ASSERT_EQ(LeftXCoefficient(e) * x + LeftConstant(e), RightXCoefficient(e) * x + RightConstant(e));
    // What remains after removing b and cx is a·x = a·x with |a| >= 2.
    ASSERT_GE(std::abs(LeftXCoefficient(e) - RightXCoefficient(e)), 2);
    xFirstLeft += e.slot[3].kind == XTerm;
    xFirstRight += e.slot[5].kind == XTerm;
  }
  EXPECT_GT(xFirstLeft, 2000);
  EXPECT_LT(xFirstLeft, 3000);
  EXPECT_GT(xFirstRight, 2000);
  EXPECT_LT(xFirstRight, 3000);
}

TEST(EquationCore, AccessorsFallBackToTheOuterSlot) {
  const Equation e = MakeEquation({3, XTerm}, {4, Number}, {9, Number}, {2, XTerm});
  EXPECT_EQ(LeftXCoefficient(e), 3);
  EXPECT_EQ(LeftConstant(e), 4);
  EXPECT_EQ(RightConstant(e), 9);
  EXPECT_EQ(RightXCoefficient(e), 2);
}

TEST(EquationCore, AddingToBothSidesRemovesTermsAndMovesLoneTermsInward) {
  // 3x + 4 = 2x + 9, and -4 typed: the left number vanishes, the x-term moves in.
  Equation r{};
  AddNumberToBothSides("-4", MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number}), r);
  ExpectSlot(r, 3, 0, Empty);
  ExpectSlot(r, 4, 3, XTerm);
  ExpectSlot(r, 5, 2, XTerm);
  ExpectSlot(r, 6, 5, Number);

  // 4 + 3x = 9 + 2x: the number in slot 3 vanishes, the x-term stays in slot 4.
  AddNumberToBothSides("-4", MakeEquation({4, Number}, {3, XTerm}, {9, Number}, {2, XTerm}), r);
  ExpectSlot(r, 3, 0, Empty);
  ExpectSlot(r, 4, 3, XTerm);
  ExpectSlot(r, 5, 5, Number);
  ExpectSlot(r, 6, 2, XTerm);

  // 3x = 2x + 5 with -2x: the right x-term in slot 5 vanishes, the number moves in.
  AddXTermToBothSides("-2", MakeEquation({0, Empty}, {3, XTerm}, {2, XTerm}, {5, Number}), r);
  ExpectSlot(r, 3, 0, Empty);
  ExpectSlot(r, 4, 1, XTerm);
  ExpectSlot(r, 5, 5, Number);
  ExpectSlot(r, 6, 0, Empty);

  // The same with the right x-term outside: it vanishes in place.
  AddXTermToBothSides("-2", MakeEquation({0, Empty}, {3, XTerm}, {5, Number}, {2, XTerm}), r);
  ExpectSlot(r, 5, 5, Number);
  ExpectSlot(r, 6, 0, Empty);

  // A wrong step is carried out as typed: +4 gives 3x + 8 = 2x + 13.
  AddNumberToBothSides("4", MakeEquation({3, XTerm}, {4, Number}, {2, XTerm}, {9, Number}), r);
  ExpectSlot(r, 4, 8, Number);
  ExpectSlot(r, 6, 13, Number);
}

TEST(EquationCore, NormalizeEmptiesAZeroInnerTermWithEmptyOuterSlot) {
  Equation e = MakeEquation({0, Empty}, {0, XTerm}, {0, Number}, {0, Empty});
  NormalizeEquation(e);
  for (int s = 3; s <= 6; ++s) ExpectSlot(e, s, 0, Empty);
  // A side without the asked-for kind stays as it is.
  Equation r{};
  AddNumberToBothSides("5", MakeEquation({0, Empty}, {3, XTerm}, {2, XTerm}, {5, Number}), r);
  ExpectSlot(r, 4, 3, XTerm);
  ExpectSlot(r, 6, 10, Number);
}
