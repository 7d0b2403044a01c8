// What the program judged, told to whoever listens: a teacher's report made
// by replaying a journal. Nothing is stored and nothing happens on screen;
// with nobody listening a call costs one test of a pointer.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/run.h"

// The kinds of mistake, told by the exercises that judge them
// (exercises/mistakes.h); the platform only carries them.
enum class MistakeKind : uint8_t;

enum class LearningEventKind {
  ExerciseStarted,  // exercise
  ExerciseEnded,    // exercise (also when it was left at its introduction)
  EquationStarted,  // exercise, equation number, text
  StepJudged,       // exercise, equation, step, attempt, typed, right, mistake, bar, score
  QuizAnswered,     // step = question, typed = the answer key, right, score
  GameLevel,        // value = the level reached
  GameRedLines,     // value = red lines now
  GameScore,        // value = the score now
  HighScorePlace,   // value = the place in the list (1-12), 0 for none
  TheoryHelpShown,  // exercise: F1 opened the theory pages from one of its fields
  SeriesStarted,    // exercise, value = the equations in the series
  EquationEnded,    // exercise, equation: solved, or its answer shown
};

struct LearningEvent {
  LearningEventKind kind;
  int exercise = 0;  // 1-4; 0 for the quiz and the game
  int equation = 0;  // its number in the series
  int step = 0;      // the step within the equation (or the quiz question)
  int attempt = 0;
  std::string_view typed = {};  // what the pupil typed or chose
  bool right = false;
  MistakeKind mistake = {};    // the kind of mistake the panel shows (None when right)
  int bar = 0;                 // bar cells filled after the step
  int score = 0;               // the score after the step
  int value = 0;               // level, red lines, score or place
  std::string_view text = {};  // the equation as shown
};

using LearningListener = void (*)(const LearningEvent& event, void* context);
// One listener at a time, the current run's; nullptr stops listening.
void SetLearningListener(LearningListener listener, void* context);

// The run's part that listens.
struct LearningEar {
  LearningListener listener = nullptr;
  void* context = nullptr;
};

// Whether anybody listens: the test to make before building a text for an event.
inline bool LearningHeard() { return CurrentRun().Get<LearningEar>().listener != nullptr; }

inline void TellLearning(const LearningEvent& event) {
  const LearningEar& ear = CurrentRun().Get<LearningEar>();
  if (ear.listener != nullptr) ear.listener(event, ear.context);
}

// Tells that an exercise ended when the run leaves its scope, by whichever
// of its returns.
struct LearningExerciseSpan {
  int exercise;
  ~LearningExerciseSpan() { TellLearning({.kind = LearningEventKind::ExerciseEnded, .exercise = exercise}); }
};
