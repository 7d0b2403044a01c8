// The equation record of the guided exercises, its random generators and the
// operations the exercises apply when the pupil adds the same number or the
// same x-term to both sides. No screen output here: drawing is
// equation/display.h, typed answers equation/entry.h.
#pragma once
#include <cstdint>
#include <string_view>

// TermKind codes, as stored in Term::kind.
enum TermKind : int16_t {
  Empty = 0,       // no term; value ignored by every reader
  Number = 1,      // a constant; value is the number
  XTerm = 2,       // value is the coefficient of x
  EqualsSign = 3,  // only in exercise 4's movable layout; value unused
};

struct Term {
  int16_t value;
  int16_t kind;  // a TermKind
};

constexpr int EquationSlots = 10;

// Ten slots 1..10 (index 0 unused), copied by value. Standard layout:
//   1, 2  unused (Empty, value 100 when generated)
//   3, 4  left side in reading order; 4 stands next to "="
//   5, 6  right side in reading order; 5 stands next to "="
//   7, 8  unused (Empty, value 100)
//   9     value = the solution x (kind Empty)
//   10    value 4, kind Empty; nothing reads it
// After NormalizeEquation a one-term side has its term in the inner slot.
struct Equation {
  Term slot[EquationSlots + 1];
};

// The value of a typed answer: an optional leading "-" and digits. The entry
// fields hand over nothing else; reading stops at the first other character.
int16_t NumberOfText(std::string_view text);
// Whether a typed entry is zero in one of the forms a pupil types it.
bool IsTypedZero(std::string_view text);

// -1 or +1 with equal chance (Random(2): 0 gives -1).
int16_t RandomSign();

// ax = p for exercise 1: coefficient a in ±2..±10, solution x in ±1..±10 and
// |a·x| <= 64. Seeds the generator from the clock first.
void RandomFactorPair(int16_t& coefficient, int16_t& solution);
// The same pick from the generator's current state, without seeding.
void PickFactorPair(int16_t& coefficient, int16_t& solution);

// The four numbers behind a generated equation (a + c)x + b = cx + (ax + b).
struct EquationNumbers {
  int16_t x, a, b, c;
};
// Draws x, a, b, c in that order (x ±1..±N, a ±2..±N, b and c ±1..±N) until
// 1 <= |a·x + b| <= N + 5, 1 <= |a + c| <= N and |a·x| <= N. No seeding;
// exercise 4 builds its movable layout from this too.
EquationNumbers PickEquationNumbers(int range);

// A random equation with an x-term and a number on each side, each side in
// random order; slot 9 holds its solution. Seeds from the clock first.
void GenerateEquation(int range, Equation& e);
// The same from the generator's current state, without seeding.
void PickEquation(int range, Equation& e);

// Accessors; only called where the side holds the asked-for term.
int16_t LeftConstant(const Equation& e);       // slot 3 if a Number, else slot 4's value
int16_t RightConstant(const Equation& e);      // slot 5 if a Number, else slot 6's value
int16_t LeftXCoefficient(const Equation& e);   // slot 3 if an XTerm, else slot 4's value
int16_t RightXCoefficient(const Equation& e);  // slot 5 if an XTerm, else slot 6's value

// Removes zero terms (slots 3 and 6 become Empty, value kept) and moves an
// outer term into an inner slot whose value is 0 (the outer slot then reads
// (0, Empty)). Only slots 3..6 are looked at.
void NormalizeEquation(Equation& e);

// result := e with NumberOfText(text) added to each side's Number (a side
// without one stays as it is), then normalized.
void AddNumberToBothSides(std::string_view text, const Equation& e, Equation& result);
// result := e with NumberOfText(text) added to slot 4's value (the left side
// is a lone x-term there by then) and to the right side's XTerm, normalized.
void AddXTermToBothSides(std::string_view text, const Equation& e, Equation& result);
