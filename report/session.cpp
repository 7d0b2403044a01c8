// A journal replayed headless with the program, its learning events
// gathered into a session; the pictures of its wrong steps.
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/host/journal/replay_host.h"
#include "platform/host/pixels/png_file.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/learning_events.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "report/report.h"

namespace report {

bool QuizRun::Finished() const { return answered >= QuizQuestionCount; }

namespace {

// What one replay remembers between events. The arrays are indexed by exercise number 1 to 4; slot
// 0 takes events with any other number.
struct Listening {
  Session* session;
  journal::ReplayHost* replay;
  bool pictures;
  int currentEquation[5] = {};
  std::string equationText[5] = {};
  // An index into the session's steps, not a pointer, because the vector may move its steps as it
  // grows; -1 when no picture is due.
  int pendingPicture = -1;
  int currentGame = -1;
  bool theoryHelp[5] = {};
};

// Time counts up to the last event seen, not up to the moment of closing: started at 1000 with the
// last step at 61000 adds 60000 ms. A negative startedMs means no span is open, so closing twice
// adds nothing.
void CloseExerciseSpan(ExerciseTally& t) {
  if (t.startedMs >= 0) t.spentMs += t.lastMs - t.startedMs;
  t.startedMs = -1;
}

// Runs inside RunMachine for each learning event; context is the Listening made in ReplayJournal.
void Listen(const LearningEvent& e, void* context) {
  Listening& l = *static_cast<Listening*>(context);
  Session& s = *l.session;
  const int64_t now = l.replay->NowMs();
  const int ex = e.exercise >= 1 && e.exercise <= 4 ? e.exercise : 0;
  ExerciseTally& tally = s.exercises[ex];
  switch (e.kind) {
    case LearningEventKind::ExerciseStarted:
      // A run that never got its end event is closed here, before startedMs is overwritten and its
      // time lost.
      CloseExerciseSpan(tally);
      ++tally.runs;
      tally.startedMs = tally.lastMs = now;
      l.theoryHelp[ex] = false;
      tally.score = 0;
      break;
    case LearningEventKind::ExerciseEnded:
      // Moved to now before closing, so the time after the last judged step counts too.
      if (tally.startedMs >= 0) tally.lastMs = now;
      CloseExerciseSpan(tally);
      break;
    case LearningEventKind::EquationStarted:
      ++tally.equations;
      tally.lastMs = now;
      // The count runs on over all runs of the exercise in this session, so a number is not used
      // twice. Observations depends on that to tell attempts at one equation from those at the
      // next.
      l.currentEquation[ex] = tally.equations;
      l.equationText[ex] = std::string(e.text);
      break;
    case LearningEventKind::StepJudged:
    case LearningEventKind::QuizAnswered: {
      Step step;
      step.atMs = now;
      step.step = e.step;
      step.attempt = e.attempt;
      step.typed = std::string(e.typed);
      step.right = e.right;
      // The quiz tells only right or wrong.
      step.mistake = e.kind == LearningEventKind::QuizAnswered && !e.right ? MistakeKind::QuizWrong : e.mistake;
      step.bar = e.bar;
      step.score = e.score;
      step.theoryHelp = e.kind == LearningEventKind::StepJudged && l.theoryHelp[ex];
      // Help counts for one judged step only: the first after it was shown carries the flag, a
      // second attempt does not.
      l.theoryHelp[ex] = false;
      if (e.kind == LearningEventKind::QuizAnswered) {
        // Question 1 opens a new run. The empty check covers a first answer with another number,
        // which would otherwise have no run to go to.
        if (e.step == 1 || s.quizzes.empty()) s.quizzes.emplace_back();
        QuizRun& run = s.quizzes.back();
        ++run.answered;
        if (e.right) ++run.right;
        // Exercise 0 marks a quiz answer; Observations never joins such steps into a row of
        // attempts.
        step.exercise = 0;
        step.equation = static_cast<int>(s.quizzes.size());
        step.equationText = "vraag " + std::to_string(e.step);
        step.attempt = 1;
      } else {
        step.exercise = ex;
        step.equation = l.currentEquation[ex];
        step.equationText = l.equationText[ex];
        tally.lastMs = now;
        // The score follows the latest step and is set to 0 at each start of the exercise, while
        // bestScore lives on through all its runs.
        tally.score = e.score;
        tally.bestScore = std::max(tally.bestScore, e.score);
        if (!tally.series.empty()) tally.series.back().score = e.score;
      }
      s.steps.push_back(std::move(step));
      // Only the index is noted here; onKeyRead in ReplayJournal copies the screen at the
      // program's next key read. A second wrong step before that read takes the place of the
      // first, which then gets no picture.
      if (!e.right && l.pictures) l.pendingPicture = static_cast<int>(s.steps.size()) - 1;
      break;
    }
    case LearningEventKind::GameLevel:
      // The first level event opens a game, later ones only raise its level. Red lines and scores
      // that come while no game is open are dropped.
      if (l.currentGame < 0) {
        s.games.emplace_back();
        l.currentGame = static_cast<int>(s.games.size()) - 1;
      }
      s.games[l.currentGame].level = std::max(s.games[l.currentGame].level, e.value);
      break;
    case LearningEventKind::GameRedLines:
      if (l.currentGame >= 0) ++s.games[l.currentGame].redLines;
      break;
    case LearningEventKind::GameScore:
      if (l.currentGame >= 0) s.games[l.currentGame].score = e.value;
      break;
    case LearningEventKind::TheoryHelpShown:
      l.theoryHelp[ex] = true;
      break;
    case LearningEventKind::SeriesStarted:
      tally.series.push_back(Series{e.value, 0, 0});
      break;
    case LearningEventKind::EquationEnded:
      if (!tally.series.empty()) ++tally.series.back().done;
      break;
    case LearningEventKind::HighScorePlace:
      // Esc at the level choice shows the list too, but is no game.
      if (l.currentGame >= 0) {
        s.games[l.currentGame].score = e.score;
        s.games[l.currentGame].place = e.value;
      }
      l.currentGame = -1;
      break;
  }
}

}  // namespace

// A pupil or pupil id given in source goes before the one in the journal; the class name comes
// from source alone.
Session ReplayJournal(int (*program)(), const journal::Journal& journal, const JournalSource& source, bool pictures) {
  Session s;
  s.name = source.name;
  s.pupil = source.pupil.empty() ? journal.pupil : source.pupil;
  s.pupilId = source.pupilId.empty() ? journal.pupilId : source.pupilId;
  s.className = source.className;
  // The date line's day; its time is the wall clock's, which a headless
  // run's --clock need not match, so the start is the journal's own.
  if (journal.date.size() >= 10) s.date = journal.date.substr(0, 10);
  // "2026-11-02 09:15:00 +0100": the zone of the page's clock.
  if (journal.date.size() == 25 && journal.date[19] == ' ' && (journal.date[20] == '+' || journal.date[20] == '-') &&
      journal.date.find_first_not_of("0123456789", 21) == std::string::npos)
    s.utcOffset = journal.date.substr(20, 3) + ":" + journal.date.substr(23, 2);
  s.startTimeOfDayMs = journal.startTimeOfDayMs;
  s.ended = journal.ended;
  // A run of its own: replays on other threads go on beside it.
  ProgramRun run;
  RunScope scope(run);
  journal::ReplayHost replay(journal);
  // Holds pointers to locals of this call, so events may only arrive while it runs.
  Listening listening{&s, &replay, pictures};
  replay.onKeyRead = [&] {
    if (listening.pendingPicture < 0) return;
    Step& step = s.steps[listening.pendingPicture];
    step.screen.assign(replay.Video(), replay.Video() + 4000);
    step.cursor = replay.Cursor();
    listening.pendingPicture = -1;
  };
  SetLearningListener(Listen, &listening);
  // The listener and onKeyRead have to be in place before this, since all steps and screens are
  // gathered while the program runs.
  RunMachine(replay, program);
  // A journal that stops in the middle of an exercise leaves its span open; it is closed at its
  // last event.
  for (ExerciseTally& t : s.exercises) CloseExerciseSpan(t);
  s.durationMs = replay.NowMs();
  const auto addNote = [&s](const std::string& note) { s.note += (s.note.empty() ? "" : "; ") + note; };
  if (!journal.ended) addNote("de sessie is niet afgesloten (het programma is onderbroken)");
  if (journal.cutAtLine > 0) {
    addNote("het logboek houdt op midden in regel " + std::to_string(journal.cutAtLine) +
            " (verslag tot en met regel " + std::to_string(journal.cutAtLine - 1) + ")");
  }
  if (journal.lateAtLine > 0) {
    addNote("regel " + std::to_string(journal.lateAtLine) +
            " komt meer dan 24 uur na de regel ervoor (verslag tot en met regel " +
            std::to_string(journal.lateAtLine - 1) + ")");
  }
  if (!replay.Mismatch().empty()) {
    // A journal of another version of the program: what came before holds.
    addNote("de herhaling week af van het logboek (" + replay.Mismatch() + ")");
  }
  return s;
}

// Gives the picture already made, or draws it now without storing it in the step. A step with no
// full screen and no picture gives an empty string.
std::string PictureOf(const Step& step) {
  if (!step.picture.empty() || step.screen.size() < 4000) return step.picture;
  host::VgaRenderer renderer;
  renderer.Render(step.screen.data(), step.cursor, host::BlinkPhase{true, true});
  return host::EncodePng(renderer.Pixels(), host::PixelWidth, host::PixelHeight);
}

// Each PNG is a few ms of work, and a class has hundreds of wrong steps.
void MakePictures(std::vector<Session>& sessions) {
  // These pointers stay good because no step is added or removed until the threads are joined.
  std::vector<Step*> wanted;
  for (Session& s : sessions) {
    for (Step& step : s.steps) {
      if (!step.screen.empty()) wanted.push_back(&step);
    }
  }
  // Hands out each index once, so no two threads touch the same step.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    host::VgaRenderer renderer;  // only the cells that changed since its last picture are drawn
    for (size_t i = next++; i < wanted.size(); i = next++) {
      renderer.Render(wanted[i]->screen.data(), wanted[i]->cursor, host::BlinkPhase{true, true});
      wanted[i]->picture = host::EncodePng(renderer.Pixels(), host::PixelWidth, host::PixelHeight);
      // The screen is no longer needed once the PNG exists. Emptying it frees its memory and makes
      // a second call pass this step over.
      wanted[i]->screen.clear();
      wanted[i]->screen.shrink_to_fit();
    }
  };
  // hardware_concurrency may return 0 when it is not known, hence at least 1.
  const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread does a share itself: with 8 cores and 3 pictures, two
  // threads are started and three work.
  for (unsigned t = 1; t < threads && t < wanted.size(); ++t) pool.emplace_back(work);
  work();
  // The threads use locals of this function by reference, so they must end before it returns.
  for (std::thread& t : pool) t.join();
}

}  // namespace report
