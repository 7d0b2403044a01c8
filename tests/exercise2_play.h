// Plays exercises 2 and 3 on the headless host the way a pupil does: reads
// each equation off the screen when it is posed and types answers step by
// step. The random equations follow the virtual clock, so every read replays
// the keys so far.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/harness.h"

// The equation as posed on work row 4: b + e·x = c·x + d (in either order).
struct PosedEquation {
  int b = 0, e = 0, c = 0, d = 0;
  int a() const { return e - c; }
  int x() const { return (d - b) / a(); }
};
PosedEquation ReadPosedEquation(const HeadlessRun& run);

enum class Step { Number, XTerm, Division, Solution };

class StepPlayer {
 public:
  // exercise 2 or 3, started directly with sound on (or through the main
  // menu and the exercise menu, without sound).
  explicit StepPlayer(int exercise, bool throughMenus = false, std::string clock = "12:00:00.00");

  // Runs the keys so far and then more.
  HeadlessRun Show(const std::string& more = "") const;
  // Runs exactly these keys from the start, the introduction included.
  HeadlessRun ShowFromStart(const std::string& keys) const;
  const PosedEquation& Posed();  // of the equation being played
  Step CurrentStep() const { return step_; }
  int EquationNumber() const { return equation_; }
  int Attempt() const { return attempt_; }
  // The entry that is right for the current step.
  std::string Right();
  // The entry and Enter, then every wait that follows, up to the next
  // field or the closing question.
  void Type(const std::string& typed);
  // Right answers until the current equation reaches the step.
  void TypeRightUntil(Step step);
  // Plays to the closing question, asking answer() at every field.
  void PlayToEnd(const std::function<std::string(StepPlayer&)>& answer);
  const std::string& Script() const { return script_; }

 private:
  bool IsRight(const std::string& typed);
  int exercise_;
  bool throughMenus_;
  std::string clock_;
  std::string script_ = "{Enter}";  // past the introduction
  int equation_ = 1;
  Step step_ = Step::Number;
  int attempt_ = 1;
  bool posedRead_ = false;
  PosedEquation posed_;
};

// Cell attributes the exercise screens use.
constexpr uint8_t YellowOnBlue = 0x1E;
constexpr uint8_t YellowOnRed = 0x4E;
constexpr uint8_t LightRedOnBlue = 0x1C;
constexpr uint8_t LightCyanOnBlue = 0x1B;
constexpr uint8_t LightBlueOnBlue = 0x19;
constexpr uint8_t RedOnBlue = 0x14;

// The bar fanfares: full marks, and every attempt wrong.
extern const std::vector<int> RisingTune;
extern const std::vector<int> FallingTune;

// A number from 2 on that does not divide a.
int NonDivisor(int a);

// Progress[exercise].Cells: first[0..] from cell 1 on, 0 after them.
void ExpectCells(int exercise, const std::vector<int16_t>& first);

// The last count entries (all when fewer), e.g. of HeadlessRun::Frequencies.
std::vector<int> Tail(const std::vector<int>& hz, size_t count);

// Panel-relative text and attribute.
std::string FeedbackText(const HeadlessRun& run, int column, int row, int length);
uint8_t FeedbackAttr(const HeadlessRun& run, int column, int row);
