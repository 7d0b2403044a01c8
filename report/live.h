// A session followed while it goes on: the program replays its journal as
// the lines come, in virtual time, and tells what it judges at once; and
// what a teacher's tile of the class shows, kept from those events.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "exercises/mistakes.h"
#include "platform/learning_events.h"
#include "report/skills.h"

namespace report {

// A learning event with its moment (virtual ms since the session's start)
// and its texts kept.
struct LiveEvent {
  LearningEventKind kind = LearningEventKind::ExerciseStarted;
  int64_t atMs = 0;
  int exercise = 0, equation = 0, step = 0, attempt = 0;
  std::string typed;
  bool right = false;
  MistakeKind mistake = MistakeKind::None;
  int bar = 0, score = 0, value = 0;
  std::string text;
};

struct LiveCallbacks {
  // The next batch of whole lines, waiting until there is one; false once
  // the session's stream has ended.
  std::function<bool(std::string* lines)> nextLines;
  std::function<void(const LiveEvent&)> event;
  // The replay has used every line it was given (how many, in all).
  std::function<void(int lines, int64_t atMs)> caughtUp;
  // The replay started again from the first line: every event so far is
  // told again (a clock jump came in for a wait it had gone past).
  std::function<void()> restarted;
};

// Follows one journal until its stream ends (or the session has ended and
// the program with it). Returns 0, or 1 with *error when a batch made it no
// journal (what came before stands).
int FollowLive(int (*program)(), const LiveCallbacks& callbacks, std::string* error);

// What a teacher's tile of a pupil shows, from the events of the pupil's
// session now.
struct LiveTile {
  enum class Doing { Menu, Exercise, Quiz, Game };
  Doing doing = Doing::Menu;
  int exercise = 0;   // 1-4 in an exercise
  int level = 0;      // in the game
  int bar = 0;        // bar cells filled, of 30 (the exercise's)
  std::string cells;  // the bar's cells as the pupil's bar colours them: 'g' right, 'f' wrong
  int score = 0;
  bool judged = false, lastRight = false;  // the last verdict
  MistakeKind lastMistake = MistakeKind::None;
  int wrongInARow = 0;          // wrong steps in a row in the exercises
  int64_t wrongRunHelpMs = -1;  // when the run of wrong steps reached the help rule's count
  int64_t recoveredAtMs = -1;   // the last right step that followed a wrong one
  int64_t onTaskMs = 0;         // virtual ms in exercises, the quiz and the game, ended spans
  int64_t taskSinceMs = -1;     // the span going on now, since
  int64_t lastEventMs = 0;
  int equations = 0;  // posed in this session (a step's events need not number them)
  LiveSkills skills;  // this session's steps, traced

  void Apply(const LiveEvent& e);
  std::string DoingText() const;    // "menu", "oefening 2", "theorietoets", "Zakreken niveau 3"
  std::string VerdictText() const;  // "", "goed", "fout: gedeeld door nul", "fout antwoord"
  int BarCells() const;             // 30 in an exercise, the quiz's 9 questions
  int64_t OnTaskMs(int64_t nowMs) const;
};

constexpr int HelpAfterWrongInARow = 3;
constexpr int64_t HelpAfterQuietMs = 2 * 60 * 1000;
// "heeft hulp nodig": 3 wrong steps in a row, or 2 minutes without a key
// in an exercise (quietMs: since the pupil's last key, in real time).
bool NeedsHelp(const LiveTile& tile, int64_t quietMs);
// By mastery: a skill of the step just judged stays "nog niet" (below 0.3
// after 3 opportunities). The teacher chooses which rule the tiles follow.
bool NeedsHelpBySkill(const LiveTile& tile);
// "Wie wacht het langst": ms since the help rule came true (-1: it is not),
// and since the last right step after a wrong one (-1: none yet), both
// counted up to now, quietMs after the tile's last event.
int64_t HelpSinceMs(const LiveTile& tile, int64_t quietMs);
int64_t RecoveredSinceMs(const LiveTile& tile, int64_t quietMs);
// The skill practised in this session that is least mastered now ("" for none).
std::string WeakestSkillText(const LiveTile& tile);

}  // namespace report
