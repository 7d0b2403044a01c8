/*
 * Generates equations by drawing numbers until they meet the size limits, then placing them as
 * terms in the slots. The answer operations copy an equation, add the typed value to the matching
 * terms and normalize the copy, so a term that has become zero disappears. The generator is shared
 * state: the order of the draws decides which equation a given seed produces.
 */
#include "equation/equation.h"

#include <cstdlib>

#include "platform/machine.h"

bool IsTypedZero(std::string_view t) { return t == "0" || t == "00" || t == "000" || t == "-0" || t == "-00"; }

// "-12" gives -12, "12x" gives 12, and an empty text or a lone "-" gives 0.
int16_t NumberOfText(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 32767) value = 32767;  // the fields give 3 characters; never wrap
  }
  return static_cast<int16_t>(negative ? -value : value);
}

int16_t RandomSign() { return Random(2) == 0 ? -1 : 1; }

namespace {

// offset + Random(n) with a random sign: the size is drawn first, then the
// sign (two draws in one expression would leave the order to the compiler).
int16_t SignedRandom(int n, int offset) {
  // Random(n) starts at 0, so the size runs from offset to offset + n - 1; an offset of at least 1
  // keeps zero out.
  const int size = Random(n) + offset;
  return static_cast<int16_t>(size * RandomSign());
}

}  // namespace

void PickFactorPair(int16_t& coefficient, int16_t& solution) {
  do {
    // 8 * 8 = 64 is kept, while 7 * 10 = 70 makes both numbers be drawn again.
    solution = SignedRandom(10, 1);
    coefficient = SignedRandom(9, 2);
  } while (std::abs(coefficient * solution) > 64);
}

void RandomFactorPair(int16_t& coefficient, int16_t& solution) {
  Randomize();
  PickFactorPair(coefficient, solution);
}

// Range must be at least 2: |a| is never below 2, so with 1 the test on a * x could not pass and
// the loop would not end. With range 20, the draw x = 3, a = 4, b = -2, c = -1 passes and stands
// for 3x - 2 = -x + 10.
EquationNumbers PickEquationNumbers(int range) {
  for (;;) {
    EquationNumbers n;
    n.x = SignedRandom(range, 1);
    n.a = SignedRandom(range - 1, 2);
    n.b = SignedRandom(range, 1);
    n.c = SignedRandom(range, 1);
    const int rightNumber = std::abs(n.a * n.x + n.b);
    const int leftCoefficient = std::abs(n.a + n.c);
    if (rightNumber >= 1 && rightNumber <= range + 5 && leftCoefficient >= 1 && leftCoefficient <= range &&
        std::abs(n.a * n.x) <= range) {
      return n;
    }
  }
}

void PickEquation(int range, Equation& e) {
  const EquationNumbers n = PickEquationNumbers(range);
  // Slots 9 and 10 get just a value below, so their kind Empty comes from here.
  for (Term& t : e.slot) t = {100, Empty};
  const Term leftX{static_cast<int16_t>(n.a + n.c), XTerm};
  const Term leftNumber{n.b, Number};
  const Term rightX{n.c, XTerm};
  const Term rightNumber{static_cast<int16_t>(n.a * n.x + n.b), Number};
  if (Random(2) == 0) {
    e.slot[3] = leftX;
    e.slot[4] = leftNumber;
  } else {
    e.slot[3] = leftNumber;
    e.slot[4] = leftX;
  }
  if (Random(2) == 0) {
    e.slot[5] = rightX;
    e.slot[6] = rightNumber;
  } else {
    e.slot[5] = rightNumber;
    e.slot[6] = rightX;
  }
  e.slot[9].value = n.x;
  e.slot[10].value = 4;
}

void GenerateEquation(int range, Equation& e) {
  Randomize();
  PickEquation(range, e);
}

int16_t LeftConstant(const Equation& e) { return e.slot[3].kind == Number ? e.slot[3].value : e.slot[4].value; }
int16_t RightConstant(const Equation& e) { return e.slot[5].kind == Number ? e.slot[5].value : e.slot[6].value; }
int16_t LeftXCoefficient(const Equation& e) { return e.slot[3].kind == XTerm ? e.slot[3].value : e.slot[4].value; }
int16_t RightXCoefficient(const Equation& e) { return e.slot[5].kind == XTerm ? e.slot[5].value : e.slot[6].value; }

// The outer kinds are cleared first, so a side with two zero terms ends with an Empty inner slot.
// For 3x + 0 in slots 3 and 4, the 3x moves to slot 4 and slot 3 becomes (0, Empty).
void NormalizeEquation(Equation& e) {
  if (e.slot[3].value == 0) e.slot[3].kind = Empty;
  if (e.slot[6].value == 0) e.slot[6].kind = Empty;
  if (e.slot[4].value == 0) {
    e.slot[4] = e.slot[3];
    e.slot[3] = {0, Empty};
  }
  if (e.slot[5].value == 0) {
    e.slot[5] = e.slot[6];
    e.slot[6] = {0, Empty};
  }
}

namespace {

// Adds v to the first of the two slots that holds a term of the kind.
void AddToSide(Equation& r, int first, int second, int16_t kind, int16_t v) {
  for (const int s : {first, second}) {
    if (r.slot[s].kind == kind) {
      r.slot[s].value = static_cast<int16_t>(r.slot[s].value + v);
      return;
    }
  }
}

}  // namespace

// Adding "2" to 3x - 2 = -x + 10 gives 3x = -x + 12.
void AddNumberToBothSides(std::string_view text, const Equation& e, Equation& result) {
  const int16_t v = NumberOfText(text);
  result = e;
  AddToSide(result, 3, 4, Number, v);
  AddToSide(result, 5, 6, Number, v);
  NormalizeEquation(result);
}

// Slot 4 is changed without a look at its kind, so the left number must be gone already. Adding
// "1" to 3x = -x + 12 gives 4x = 12.
void AddXTermToBothSides(std::string_view text, const Equation& e, Equation& result) {
  const int16_t v = NumberOfText(text);
  result = e;
  result.slot[4].value = static_cast<int16_t>(e.slot[4].value + v);
  AddToSide(result, 5, 6, XTerm, v);
  NormalizeEquation(result);
}
