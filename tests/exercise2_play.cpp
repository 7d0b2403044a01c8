/*
 * Drives exercises 2 and 3 step by step without knowing the equations in advance. StepPlayer keeps
 * the key script together with its own model of where that script has led: equation, step and
 * attempt. Show replays the script and changes nothing in the player; Type judges an entry,
 * appends its keys and moves the model on. Script and model must agree, so the Enter counts in
 * WaitsAfter have to match the panels that the exercises show.
 */
#include "tests/exercise2_play.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <gtest/gtest.h>

#include "exercises/display.h"
#include "exercises/exercises.h"
#include "shell/exercise_menu.h"
#include "console/toolkit.h"
#include "tests/equation_scene.h"

namespace {

int PlayedExercise = 2;

int StepExerciseProgram() {
  SaveCursorShape();
  // RunScene has switched the sound off, so it goes on here, inside the program.
  Console().SoundOn = 1;
  if (PlayedExercise == 2) {
    RunExercise2(ExerciseRun().Progress[2]);
  } else {
    RunExercise3(ExerciseRun().Progress[3]);
  }
  return 0;
}

// One side, "-6 + x" or "2x - 11", into its number and x-coefficient.
void ParseSide(const std::string& side, int& number, int& coefficient) {
  std::string text;
  for (char ch : side) {
    if (ch != ' ') text += ch;
  }
  size_t i = 0;
  while (i < text.size()) {
    int sign = 1;
    if (text[i] == '+' || text[i] == '-') sign = text[i++] == '-' ? -1 : 1;
    int digits = 0;
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits = digits * 10 + (text[i++] - '0');
      any = true;
    }
    if (i < text.size() && text[i] == 'x') {
      ++i;
      // A bare x counts as 1, so "-6 + x" yields number -6 and coefficient 1. A term that is
      // absent leaves its output as it was, which is 0 for a new PosedEquation.
      coefficient = sign * (any ? digits : 1);
    } else if (any) {
      number = sign * digits;
    } else {
      // Without this exit a character that is no digit, sign or x would never be passed.
      throw std::runtime_error("no equation on row 4: " + side);
    }
  }
}

// Enter presses that follow an entry, by step and outcome (exercise 2, 3).
int WaitsAfter(Step step, bool right, bool lastAttempt, int exercise) {
  switch (step) {
    case Step::Number:
    case Step::XTerm:
      if (right) return exercise == 2 ? 4 : 2;  // with or without the explanation
      return lastAttempt ? 4 : 1;               // the reveal is explained
    case Step::Division:
      return 1;
    case Step::Solution:
      return right ? 0 : 1;
  }
  return 0;
}

}  // namespace

PosedEquation ReadPosedEquation(const HeadlessRun& run) {
  const std::string row = WorkText(run, 2, 4, 28);
  const size_t equals = row.find('=');
  if (equals == std::string::npos) throw std::runtime_error("no equation on row 4");
  PosedEquation posed;
  ParseSide(row.substr(0, equals), posed.b, posed.e);
  ParseSide(row.substr(equals + 1), posed.d, posed.c);
  return posed;
}

StepPlayer::StepPlayer(int exercise, bool throughMenus, std::string clock)
    : exercise_(exercise), throughMenus_(throughMenus), clock_(std::move(clock)) {}

HeadlessRun StepPlayer::ShowFromStart(const std::string& keys) const {
  if (throughMenus_) return RunWeeg(ToMenu(false) + "3" + std::to_string(exercise_) + keys, clock_);
  PlayedExercise = exercise_;
  RunScene([] {}, "");  // the globals as at program start
  return RunProgram(StepExerciseProgram, keys, clock_);
}

HeadlessRun StepPlayer::Show(const std::string& more) const { return ShowFromStart(script_ + more); }

const PosedEquation& StepPlayer::Posed() {
  if (!posedRead_) {
    // Row 4 keeps the equation as posed, so one read per equation is enough; Type drops the result
    // when the equation is done.
    posed_ = ReadPosedEquation(Show());
    posedRead_ = true;
  }
  return posed_;
}

std::string StepPlayer::Right() {
  const PosedEquation& p = Posed();
  // For -6 + 5x = 3x + 2 the entries are 6, -3, 2 (5 - 3) and 4 (8 / 2).
  switch (step_) {
    case Step::Number:
      return std::to_string(-p.b);
    case Step::XTerm:
      return std::to_string(-p.c);
    case Step::Division:
      return std::to_string(p.a());
    case Step::Solution:
      return std::to_string(p.x());
  }
  return {};
}

bool StepPlayer::IsRight(const std::string& typed) {
  if (typed.find_first_not_of("-0") == std::string::npos) return false;  // a zero
  // Compares numbers, not text, so 06 counts as 6.
  return std::stoi(typed) == std::stoi(Right());
}

void StepPlayer::Type(const std::string& typed) {
  // Judged first, because reading the equation may replay script_, which must not hold the new
  // entry yet.
  const bool right = IsRight(typed);
  const bool last = attempt_ == 3;
  script_ += typed + "{Enter}";
  for (int i = WaitsAfter(step_, right, last, exercise_); i > 0; --i) script_ += "{Enter}";
  if (!right && !last) {
    ++attempt_;
    return;
  }
  attempt_ = 1;
  switch (step_) {
    case Step::Number:
      step_ = Step::XTerm;
      return;
    case Step::XTerm:
      step_ = Step::Division;
      return;
    case Step::Division:
      // Only exercise 3 asks for x, and only after a right divisor; a third wrong one ends the
      // equation.
      if (exercise_ == 3 && right) {
        step_ = Step::Solution;
        return;
      }
      break;
    case Step::Solution:
      break;
  }
  // The equation is done.
  step_ = Step::Number;
  posedRead_ = false;
  // After the third equation the closing question appears, so no Enter is added. equation_ then
  // becomes 4, which ends PlayToEnd.
  if (equation_ < 3) script_ += "{Enter}";
  ++equation_;
}

// Exercise 2 has no Step::Solution, so ask for that step only in exercise 3.
void StepPlayer::TypeRightUntil(Step step) {
  while (step_ != step) Type(Right());
}

void StepPlayer::PlayToEnd(const std::function<std::string(StepPlayer&)>& answer) {
  while (equation_ <= 3) Type(answer(*this));
}

std::string FeedbackText(const HeadlessRun& run, int column, int row, int length) {
  return run.Text(FeedbackPanel.x1 + column - 1, FeedbackPanel.y1 + row - 1, length);
}

uint8_t FeedbackAttr(const HeadlessRun& run, int column, int row) {
  return run.Attr(FeedbackPanel.x1 + column - 1, FeedbackPanel.y1 + row - 1);
}

std::vector<int> Tail(const std::vector<int>& hz, size_t count) {
  // Without min a short list would put the start before begin().
  return std::vector<int>(hz.end() - static_cast<long>(std::min(count, hz.size())), hz.end());
}

const std::vector<int> RisingTune = {200, 260, 320, 380, 440, 500, 560, 620, 680, 740, 800};
const std::vector<int> FallingTune = {900, 830, 760, 690, 620, 550, 480, 410, 340, 270, 200};

int NonDivisor(int a) {
  int n = 2;
  while (a % n == 0) ++n;
  return n;
}

void ExpectCells(int exercise, const std::vector<int16_t>& first) {
  // Walks the complete bar, so a cell filled beyond the expected ones fails too.
  for (int cell = 1; cell <= BarCells; ++cell) {
    const int16_t expected = cell <= static_cast<int>(first.size()) ? first[cell - 1] : 0;
    EXPECT_EQ(ExerciseRun().Progress[exercise].Cells[cell], expected) << "cell " << cell;
  }
}
