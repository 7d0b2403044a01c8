// Each run of the program owns its state: two runs on two threads, their
// keys taken in turns, end exactly as each does alone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/learning_events.h"
#include "platform/record_file.h"
#include "platform/run.h"
#include "tests/journal_fixtures.h"
#include "tests/score_stress.h"
#include "tests/score_test_dir.h"

namespace {

// Hands the turn to read a key from one run to the other; a run that ended
// gives up its turns.
class Turns {
 public:
  // Blocks until the turn is this run's or the other run has ended, but does not claim anything:
  // turn_ changes only in Pass, so each Take needs a Pass after the read.
  void Take(int who) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The second condition prevents a hang. If run 1 has ended and run 0 passes, turn_ becomes 1
    // and nobody will hand it back, but done_[1] still lets run 0 through.
    changed_.wait(lock, [&] { return turn_ == who || done_[1 - who]; });
  }
  void Pass(int who) {
    std::lock_guard<std::mutex> lock(mutex_);
    turn_ = 1 - who;
    changed_.notify_all();
  }
  // The other run may already be asleep in Take, waiting for a key read that will not come, so
  // setting the flag must also wake it.
  void Done(int who) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[who] = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int turn_ = 0;
  // Indexed by run, 0 or 1, like turn_; both are read and written only under mutex_.
  bool done_[2] = {false, false};
};

class TurnTakingHost : public host::HeadlessHost {
 public:
  TurnTakingHost(host::KeyScript script, int64_t startMs, Turns* turns, int who)
      : HeadlessHost(std::move(script), startMs), turns_(turns), who_(who) {}
  // With null turns it reads straight through, which is how a run plays alone.
  uint8_t ReadKeyByte() override {
    if (turns_ == nullptr) return HeadlessHost::ReadKeyByte();
    turns_->Take(who_);
    // The destructor passes the turn after the base read has finished, also when that read leaves
    // by an exception, so the other run is not left waiting.
    struct Pass {
      TurnTakingHost* self;
      ~Pass() { self->turns_->Pass(self->who_); }
    } pass{this};
    return HeadlessHost::ReadKeyByte();
  }

 private:
  Turns* turns_;
  int who_;
};

struct Ending {
  SessionOutput output;
  std::vector<uint8_t> scoreList;
  std::string journal;
};

// A recorded game that saves its score into its own folder, on this
// thread's run as whoever runs the program binds it.
Ending PlayGame(const std::string& dir, const std::string& name, const std::string& clock, Turns* turns, int who) {
  ProgramRun run;
  RunScope scope(run);
  std::string problem;
  EXPECT_TRUE(SetDataDirectory(dir, &problem)) << problem;
  // The same folder serves the lone run and the later threaded one, so the list is reset to give
  // both the same start.
  score_stress::PutFile(dir + "/WEEGFILE.DAT", score_stress::EmptyList());
  const std::string keys = score_stress::GameKeys(name);
  auto script = host::ParseKeyScript(keys, nullptr);
  int64_t startMs = 0;
  host::ParseClock(clock, &startMs);
  // Taken before the script is moved into the host below; the recorder gets a pointer to it, so it
  // must outlive the recorder.
  const host::KeyScript copy = *script;
  TurnTakingHost inner(std::move(*script), startMs, turns, who);
  journal::Writer writer;
  writer.Open(dir + "/session.weeglog", false);
  Ending ending;
  {
    journal::RecordingHost recorder(inner, writer, "weeg", "2026-12-23 10:15:00", name, {}, &copy);
    ending.output.status = RunMachine(recorder, WeegMain);
    recorder.Finish(ending.output.status);
    ending.output.screen = host::ScreenDump(recorder.Video(), recorder.Cursor());
    ending.output.tones = host::ToneLog(recorder.Tones());
  }
  writer.Close();
  if (turns != nullptr) turns->Done(who);
  ending.scoreList = score_stress::FileBytes(dir + "/WEEGFILE.DAT");
  ending.journal = ReadText(dir + "/session.weeglog");
  return ending;
}

class ProgramRunTest : public ScoreDirTest {};

TEST_F(ProgramRunTest, TwoRunsOnTwoThreadsEndAsEachAlone) {
  const std::string a = (dir_ / "a").string(), b = (dir_ / "b").string();
  std::filesystem::create_directory(a);
  std::filesystem::create_directory(b);
  struct Player {
    std::string dir, name, clock;
  };
  const Player players[2] = {{a, "Anouk", "12:00:00.00"}, {b, "Bram", "12:00:00.00"}};

  Ending alone[2];
  for (int who = 0; who < 2; ++who) {
    const Player& p = players[who];
    // A fresh thread, as in the threaded half, joined at once so the two lone games never overlap.
    std::thread([&] { alone[who] = PlayGame(p.dir, p.name, p.clock, nullptr, who); }).join();
  }
  ASSERT_EQ(alone[0].output.status, 0);
  // Without a saved score, and without two differing lists, the comparisons below could pass even
  // if the runs shared their state.
  ASSERT_NE(alone[0].scoreList, score_stress::EmptyList()) << "the game saved its score";
  ASSERT_NE(alone[0].scoreList, alone[1].scoreList);

  Turns turns;
  Ending together[2];
  std::thread first([&] { together[0] = PlayGame(a, "Anouk", "12:00:00.00", &turns, 0); });
  std::thread second([&] { together[1] = PlayGame(b, "Bram", "12:00:00.00", &turns, 1); });
  first.join();
  second.join();

  for (int who = 0; who < 2; ++who) {
    SCOPED_TRACE(players[who].name);
    EXPECT_EQ(together[who].output.status, alone[who].output.status);
    EXPECT_EQ(together[who].output.screen, alone[who].output.screen);
    EXPECT_EQ(together[who].output.tones, alone[who].output.tones);
    EXPECT_EQ(together[who].scoreList, alone[who].scoreList);
    EXPECT_EQ(together[who].journal, alone[who].journal);
  }
}

// What one run sets stays in it: the thread's own run, and another bound
// over it for a while.
TEST(ProgramRun, ARunBoundOverTheThreadsOwnLeavesItAlone) {
  SetLearningListener([](const LearningEvent&, void*) {}, nullptr);
  {
    ProgramRun other;
    RunScope scope(other);
    // The outer listener is still set here, so a listener shared between runs would fail this
    // check.
    EXPECT_FALSE(LearningHeard());
    SetLearningListener([](const LearningEvent&, void*) {}, nullptr);
    EXPECT_TRUE(LearningHeard());
  }
  EXPECT_TRUE(LearningHeard());
  // Clears the listener on the thread's own run, so later tests on this thread start without one.
  SetLearningListener(nullptr, nullptr);
  EXPECT_FALSE(LearningHeard());
}

}  // namespace
