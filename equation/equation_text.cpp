/*
 * Builds the text of an equation from left to right, letting one helper write the sign and size of
 * each term while the callers track whether a side has a term yet. That same flag makes a side
 * without terms read "0".
 */
#include "equation/equation_text.h"

#include <cstdlib>

namespace {

// A term after another gets " + " or " - "; the first only its minus.
void AppendTerm(std::string& out, const Term& t, bool first) {
  if (t.kind != Number && t.kind != XTerm) return;
  const int v = t.value;
  if (!first)
    out += v < 0 ? " - " : " + ";
  else if (v < 0)
    out += "-";
  const int magnitude = std::abs(v);
  if (t.kind == Number) {
    out += std::to_string(magnitude);
  } else {
    if (magnitude != 1) out += std::to_string(magnitude);
    out += "x";
  }
}

}  // namespace

std::string ReducedEquationText(int coefficient, int solution) {
  std::string out;
  AppendTerm(out, Term{static_cast<int16_t>(coefficient), XTerm}, true);
  return out + " = " + std::to_string(coefficient * solution);
}

// An Empty slot adds no characters, so the length of the text tells whether a term was written.
// Slot 5 opens the right side and resets the flag, so its first term gets no plus.
std::string EquationText(const Equation& e) {
  std::string out;
  bool first = true;
  for (int slot = 3; slot <= 6; ++slot) {
    if (slot == 5) {
      if (first) out += "0";
      out += " =";
      first = true;
      out += " ";
    }
    const size_t before = out.size();
    AppendTerm(out, e.slot[slot], first);
    if (out.size() != before) first = false;
  }
  if (first) out += "0";
  return out;
}

// The side changes where the EqualsSign slot stands, not at a fixed slot.
std::string MovableEquationText(const Equation& e) {
  std::string out;
  bool first = true;
  for (int slot = 1; slot <= 5; ++slot) {
    if (e.slot[slot].kind == EqualsSign) {
      if (first) out += "0";
      out += " = ";
      first = true;
      continue;
    }
    const size_t before = out.size();
    AppendTerm(out, e.slot[slot], first);
    if (out.size() != before) first = false;
  }
  if (first) out += "0";
  return out;
}
