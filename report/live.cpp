/*
 * Replays a growing session journal through the program, passes on what it judges as events, and
 * folds such events into the state of a pupil's tile. FollowLive gathers lines until the journal
 * has a start, then runs the program; awaitLines feeds the replay further batches while Tell hands
 * on what the program reports. LiveTile::Apply needs the events in the order they happened,
 * because streaks, bar cells and time spans build on what earlier events left. The functions after
 * it only read the tile.
 */
#include "report/live.h"

#include <algorithm>

#include "platform/host/journal/live_journal.h"
#include "report/format.h"
#include "platform/host/journal/replay_host.h"
#include "platform/machine.h"
#include "platform/run.h"

namespace report {
namespace {

struct Following {
  journal::ReplayHost* replay;
  const LiveCallbacks* callbacks;
  bool closed = false;  // the stream ended before the session did
};

void Tell(const LearningEvent& e, void* context) {
  const Following& f = *static_cast<Following*>(context);
  // What the program tells while it is unwound at a stream's end (an
  // exercise "ended") never happened in the session.
  if (!f.callbacks->event || f.closed) return;
  LiveEvent out;
  out.kind = e.kind;
  out.atMs = f.replay->NowMs();
  out.exercise = e.exercise;
  out.equation = e.equation;
  out.step = e.step;
  out.attempt = e.attempt;
  out.typed = std::string(e.typed);
  out.right = e.right;
  out.mistake = e.mistake;
  out.bar = e.bar;
  out.score = e.score;
  out.value = e.value;
  out.text = std::string(e.text);
  f.callbacks->event(out);
}

}  // namespace

int FollowLive(int (*program)(), const LiveCallbacks& callbacks, std::string* error) {
  journal::LiveJournal live;
  std::string batch;
  bool failed = false;
  // A stream that ends before the journal has its start gives 0 without any event told; a batch
  // that cannot be added gives 1.
  while (!live.HasStart()) {
    if (!callbacks.nextLines(&batch)) return 0;
    if (!live.Add(batch, error)) return 1;
  }
  // Each turn replays with a new run and host, while live and batch stay outside the loop, so
  // lines already received survive a restart.
  for (;;) {
    ProgramRun run;
    RunScope scope(run);
    journal::ReplayHost replay(live.Current());
    Following following{&replay, &callbacks};
    replay.awaitLines = [&] {
      if (callbacks.caughtUp) callbacks.caughtUp(live.Lines(), replay.NowMs());
      for (;;) {
        // A batch can be accepted without adding an event, so the earlier count shows whether the
        // replay has something new; if not, the wait goes on.
        const size_t had = live.Current().events.size();
        if (!callbacks.nextLines(&batch)) {
          following.closed = true;
          return false;
        }
        if (!live.Add(batch, error)) {
          // closed silences Tell from here on, and failed carries the outcome out of the callback
          // to the return value.
          failed = following.closed = true;
          return false;
        }
        if (live.Current().events.size() > had || live.Current().ended) return true;
      }
    };
    SetLearningListener(Tell, &following);
    RunMachine(replay, program);
    if (!replay.Overran()) {
      // The program has ended (its last key may have ended it, and then it
      // asks for no more): every line so far is used.
      if (!following.closed && callbacks.caughtUp) callbacks.caughtUp(live.Lines(), replay.NowMs());
      break;
    }
    if (callbacks.restarted) callbacks.restarted();
  }
  return failed ? 1 : 0;
}

void LiveTile::Apply(const LiveEvent& e) {
  lastEventMs = e.atMs;
  // A taskSinceMs of -1 means no span is open, so ending twice adds nothing, and startSpan leaves
  // a span already open untouched.
  const auto endSpan = [&] {
    if (taskSinceMs >= 0) onTaskMs += e.atMs - taskSinceMs;
    taskSinceMs = -1;
  };
  const auto startSpan = [&] {
    if (taskSinceMs < 0) taskSinceMs = e.atMs;
  };
  switch (e.kind) {
    case LearningEventKind::ExerciseStarted:
      endSpan();
      startSpan();
      doing = Doing::Exercise;
      exercise = e.exercise;
      bar = 0;
      cells.clear();
      score = 0;
      judged = false;
      wrongInARow = 0;
      wrongRunHelpMs = -1;
      break;
    case LearningEventKind::ExerciseEnded:
      endSpan();
      doing = Doing::Menu;
      exercise = 0;
      wrongInARow = 0;
      wrongRunHelpMs = -1;
      break;
    case LearningEventKind::EquationStarted:
      // Not reset when an exercise starts, so the number given to skills.Judged below keeps rising
      // through the session.
      ++equations;
      break;
    case LearningEventKind::StepJudged:
      // Must run before wrongInARow is updated below, which would erase the sign that the step
      // before was wrong.
      if (e.right && wrongInARow > 0) recoveredAtMs = e.atMs;
      judged = true;
      lastRight = e.right;
      lastMistake = e.mistake;
      // The cells this step added take its colour, as on the pupil's bar.
      if (e.bar < static_cast<int>(cells.size())) cells.resize(static_cast<size_t>(std::max(e.bar, 0)));
      // The trim above keeps this count from going negative. With cells "ggf", a right step to bar
      // 5 gives "ggfgg"; a wrong step back to bar 2 leaves "gg" and appends nothing.
      cells.append(static_cast<size_t>(std::clamp(e.bar, 0, 30) - static_cast<int>(cells.size())), e.right ? 'g' : 'f');
      bar = e.bar;
      score = e.score;
      wrongInARow = e.right ? 0 : wrongInARow + 1;
      if (wrongInARow == 0) wrongRunHelpMs = -1;
      // Equality, not >=, so a fourth wrong step keeps the moment of the third.
      if (wrongInARow == HelpAfterWrongInARow) wrongRunHelpMs = e.atMs;
      skills.Judged(e.exercise, equations, e.step, e.right, e.mistake);
      break;
    case LearningEventKind::QuizAnswered:
      startSpan();
      if (doing != Doing::Quiz || e.step == 1) bar = 0, cells.clear();
      doing = Doing::Quiz;
      // Looks at the last verdict because wrongInARow is not updated by quiz answers; it must
      // precede the new verdict below.
      if (e.right && judged && !lastRight) recoveredAtMs = e.atMs;
      // Makes room for exactly the questions before this one: at step 4 with two cells known, the
      // third is filled with 'f' and the answer becomes the fourth.
      cells.resize(static_cast<size_t>(std::clamp(e.step - 1, 0, 9)), 'f');
      cells += e.right ? 'g' : 'f';
      judged = true;
      lastRight = e.right;
      lastMistake = e.right ? MistakeKind::None : MistakeKind::QuizWrong;
      score = e.score;
      bar = e.step;
      skills.Judged(0, 0, e.step, e.right, e.right ? MistakeKind::None : MistakeKind::QuizWrong);
      if (e.step >= 9) {
        endSpan();
        doing = Doing::Menu;
      }
      break;
    case LearningEventKind::GameLevel:
      startSpan();
      doing = Doing::Game;
      level = e.value;
      break;
    case LearningEventKind::GameRedLines:
      break;
    case LearningEventKind::GameScore:
      score = e.value;
      break;
    case LearningEventKind::HighScorePlace:
      endSpan();
      doing = Doing::Menu;
      level = 0;
      break;
    case LearningEventKind::TheoryHelpShown:
      // The theory over the exercise: its bar stays as it was.
      skills.TheoryHelp();
      break;
    case LearningEventKind::SeriesStarted:
      bar = 0;
      cells.clear();
      break;
    case LearningEventKind::EquationEnded:
      break;
  }
}

std::string LiveTile::DoingText() const {
  switch (doing) {
    case Doing::Exercise:
      return ExerciseName(exercise);
    case Doing::Quiz:
      return ExerciseName(0);
    case Doing::Game:
      return "Zakreken niveau " + std::to_string(level);
    case Doing::Menu:
      break;
  }
  return "menu";
}

std::string LiveTile::VerdictText() const {
  if (!judged) return {};
  if (lastRight) return "goed";
  // The quiz's only mistake is its wrong answer: "fout: fout antwoord" said it twice.
  if (lastMistake == MistakeKind::QuizWrong) return std::string(WordsOf(lastMistake).dutch);
  return "fout: " + std::string(WordsOf(lastMistake).dutch);
}

int LiveTile::BarCells() const { return doing == Doing::Quiz ? 9 : 30; }

int64_t LiveTile::OnTaskMs(int64_t nowMs) const {
  // With 60000 ms banked and a span open since 100000, a nowMs of 130000 gives 90000; a nowMs
  // before the span's start adds nothing.
  return onTaskMs + (taskSinceMs >= 0 && nowMs > taskSinceMs ? nowMs - taskSinceMs : 0);
}

bool NeedsHelp(const LiveTile& tile, int64_t quietMs) {
  if (tile.doing != LiveTile::Doing::Exercise) return false;
  return tile.wrongInARow >= HelpAfterWrongInARow || quietMs >= HelpAfterQuietMs;
}

// When both rules hold, the longer wait counts. Third wrong step at 50000, last event at 70000,
// quiet for 130000: the streak gives 150000, the silence 10000, so 150000 is returned.
int64_t HelpSinceMs(const LiveTile& tile, int64_t quietMs) {
  if (!NeedsHelp(tile, quietMs)) return -1;
  int64_t since = 0;
  if (tile.wrongInARow >= HelpAfterWrongInARow && tile.wrongRunHelpMs >= 0) {
    since = std::max(since, tile.lastEventMs - tile.wrongRunHelpMs + quietMs);
  }
  if (quietMs >= HelpAfterQuietMs) since = std::max(since, quietMs - HelpAfterQuietMs);
  return since;
}

int64_t RecoveredSinceMs(const LiveTile& tile, int64_t quietMs) {
  if (tile.recoveredAtMs < 0) return -1;
  return std::max<int64_t>(0, tile.lastEventMs - tile.recoveredAtMs) + std::max<int64_t>(0, quietMs);
}

bool NeedsHelpBySkill(const LiveTile& tile) {
  // SkillCount stands for no skill here, as it does for Weakest below, where it also guards the
  // index into Skills.
  return tile.doing == LiveTile::Doing::Exercise && tile.skills.lastLow < SkillCount;
}

std::string WeakestSkillText(const LiveTile& tile) {
  const size_t weakest = tile.skills.Weakest();
  return weakest < SkillCount ? std::string(Skills[weakest].dutch) : std::string();
}

}  // namespace report
