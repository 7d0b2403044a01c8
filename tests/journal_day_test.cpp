// No journal holds a wait of more than a day: the recorder holds the clock
// then, intake and replays refuse a line that comes later.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/host/headless.h"
#include "platform/host/journal/journal.h"
#include "platform/host/journal/recording_host.h"
#include "platform/host/journal/replay_host.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "report/report.h"
#include "shell/main_program.h"
#include "tests/journal_fixtures.h"
#include "tests/shell_command.h"

namespace {

const std::string Head = "weeg-journal 1 weeg\nstart 43200000\n";

TEST(JournalDay, ALineADayAfterTheOneBeforeEndsTheJournalBeforeIt) {
  struct Case {
    std::string lines;
    int lateAt;
  };
  const Case cases[] = {
      {"k 31535999000 13\ne 31535999500 0 x\n", 3},         // a year
      {"k 500 13\nk 86400001 13\n", 4},                     // a day and a millisecond
      {"k 500 13\nj 86400001 20\nk 5 13\n", 4},             // a jump that late
      {"k 500 13\ne 86401000 0 x\n", 4},                    // the end
      {"k 86400000 13\nj 0 90000000\nk 86400000 13\n", 0},  // a day each, however long the jump
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    journal::Journal j;
    std::string error;
    ASSERT_TRUE(journal::ParseJournal(Head + c.lines, &j, &error)) << error;
    EXPECT_EQ(j.lateAtLine, c.lateAt);
    if (c.lateAt > 0) {
      EXPECT_FALSE(j.ended);
      EXPECT_EQ(j.lines, c.lateAt - 1);
    }
    journal::LineState state;
    std::string why;
    bool refused = false;
    for (size_t pos = 0, end; !refused && (end = (Head + c.lines).find('\n', pos)) != std::string::npos;
         pos = end + 1) {
      refused = !journal::CheckLine((Head + c.lines).substr(pos, end - pos), &state, &why);
    }
    EXPECT_EQ(refused, c.lateAt > 0);
    if (refused) EXPECT_EQ(state.line, c.lateAt);
    if (refused) EXPECT_EQ(why, journal::LateLineText);
  }
}

TEST(JournalDay, TheYearLongKeyIsReportedAsLateAndNotWaitedFor) {
  journal::Journal j;
  std::string error;
  ASSERT_TRUE(journal::ParseJournal(Head + "k 31535999000 13\ne 31535999500 0 x\n", &j, &error)) << error;
  const report::Session s = report::ReplayJournal(WeegMain, j, {"year.weeglog"}, false);
  EXPECT_NE(s.note.find("regel 3 komt meer dan 24 uur na de regel ervoor (verslag tot en met regel 2)"),
            std::string::npos)
      << s.note;
  EXPECT_LT(s.durationMs, journal::MaxGapMs);

  const std::string path = testing::TempDir() + "year.weeglog";
  {
    std::ofstream out(path);
    out << Head << "k 31535999000 13\ne 31535999500 0 x\n";
  }
  const auto run = shell_command::Shell(std::string(WEEG_BINARY) + " --headless --replay '" + path + "' 2>&1");
  EXPECT_NE(
      run.out.find("line 3: the line comes more than 24 hours after the line before; replayed up to the line before"),
      std::string::npos)
      << run.out;
}

// A pupil who leaves the program at the menu for three days: the program's
// clock is held after a day, the journal says so, and it replays as it ran.
TEST(JournalDay, TheRecorderHoldsTheClockAfterADayWithoutAKey) {
  ProgramRun run;
  RunScope scope(run);
  host::KeyScript script;
  script.keys.push_back({host::KeyBytes::One(13), 500});
  script.keys.push_back({host::KeyBytes::One(13), 500});
  script.keys.push_back({host::KeyBytes::One('9'), 3 * host::MsPerDay});  // leaves the menu three days on
  script.trailingWaitMs = 60000;                                          // the host goes on while the program ends
  host::HeadlessHost inner(std::move(script), 43200000);
  std::string text;
  journal::Writer writer;
  writer.Open([&](std::string_view line) { text.append(line).push_back('\n'); });
  SessionOutput recorded;
  {
    journal::RecordingHost recorder(inner, writer, "weeg", "2026-12-23 10:15:00", "Anouk");
    recorded.status = RunMachine(recorder, WeegMain);
    recorder.Finish(recorded.status);
    recorded.screen = host::ScreenDump(recorder.Video(), recorder.Cursor());
  }
  EXPECT_NE(text.find("# the clock held after a day without a key\n"), std::string::npos) << text;
  journal::Journal j;
  std::string error;
  ASSERT_TRUE(journal::ParseJournal(text, &j, &error)) << error;
  EXPECT_EQ(j.lateAtLine, 0);
  EXPECT_TRUE(j.ended);
  const SessionOutput replayed = ReplayHeadless(text);
  EXPECT_EQ(replayed.status, recorded.status);
  EXPECT_EQ(replayed.screen, recorded.screen);
  EXPECT_EQ(replayed.mismatch, "");
}

}  // namespace

namespace {

// A game whose journal was cut after a second Down in a row: the game reads
// the key and polls again before it draws, and the pupil saw it drawn; so
// does the replay.
TEST(JournalCut, ACutJournalReplayedShowsTheLiveScreen) {
  const std::string path = testing::TempDir() + "cut.weeglog";
  const SessionOutput live =
      RecordHeadless("{Enter}{Enter}4{Enter}{Enter}1{Enter}{wait 100}{Down}{wait 300}{Down}{wait 1}", path);
  std::string cut;
  for (const std::string& line : JournalLines(ReadText(path))) {
    if (line.rfind("e ", 0) != 0) cut += line;
  }
  const SessionOutput replayed = ReplayHeadless(cut);
  EXPECT_EQ(replayed.screen.substr(0, replayed.screen.find("\n\n")), live.screen.substr(0, live.screen.find("\n\n")));
  EXPECT_NE(live.screen.find("+2x"), std::string::npos);
}

}  // namespace

namespace {

// A recording over a real-time host (the page, the terminal): keys as they
// came, not from a script the recorder taps.
std::string RecordRealTime(const std::vector<std::pair<host::KeyBytes, int64_t>>& keys, SessionOutput* out) {
  host::KeyScript script;
  for (const auto& [bytes, waitMs] : keys) script.keys.push_back({bytes, waitMs});
  script.trailingWaitMs = 60000;
  host::HeadlessHost inner(std::move(script), 43200000);
  std::string text;
  journal::Writer writer;
  writer.Open([&](std::string_view line) { text.append(line).push_back('\n'); });
  journal::RecordingHost recorder(inner, writer, "weeg", "2026-12-23 10:15:00", "Anouk");
  out->status = RunMachine(recorder, WeegMain);
  recorder.Finish(out->status);
  out->screen = host::ScreenDump(recorder.Video(), recorder.Cursor());
  out->tones = host::ToneLog(recorder.Tones());
  return text;
}

// While the game falls and no key comes, the journal says every second that
// time passed; the session replays as it ran, and a journal cut after such a
// line replays to the screen the pupil had at its moment.
TEST(TimePassed, TheFallingGameIsToldOnEverySecondAndReplaysAsItRan) {
  ProgramRun run;
  RunScope scope(run);
  using K = host::KeyBytes;
  SessionOutput recorded;
  const std::string text = RecordRealTime({{K::One(13), 300},
                                           {K::One(13), 300},
                                           {K::One('4'), 300},
                                           {K::One(13), 300},
                                           {K::One(13), 300},
                                           {K::One('1'), 300},
                                           {K::One(13), 300},
                                           {K::Extended(80), 4500},
                                           {K::One(27), 4000},
                                           {K::One(13), 8000}},
                                          &recorded);
  int timeLines = 0;
  for (const std::string& line : JournalLines(text)) {
    if (line.rfind("t ", 0) != 0) continue;
    ++timeLines;
    EXPECT_GE(std::stoll(line.substr(2)), journal::TimePassedEveryMs) << line;
  }
  EXPECT_GE(timeLines, 6) << text;
  const SessionOutput replayed = ReplayHeadless(text);
  EXPECT_EQ(replayed.screen, recorded.screen);
  EXPECT_EQ(replayed.tones, recorded.tones);
  EXPECT_EQ(replayed.mismatch, "");
}

}  // namespace
