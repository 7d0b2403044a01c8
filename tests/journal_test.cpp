// Journals: a session recorded live (through a pseudo-terminal) or headless
// replays to the same screen and tones; the score list is served from the
// journal and never written by a replay; damaged journals name their line.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "game/score_entry.h"
#include "platform/host/journal/journal_front.h"
#include "tests/harness.h"
#include "tests/journal_fixtures.h"
#include "tests/score_test_dir.h"
#include "tests/terminal_pty.h"

namespace {

using JournalTest = ScoreDirTest;

int CountLines(const std::string& text, char type) {
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == type && pos + 1 < text.size() && text[pos + 1] == ' ') ++n;
    pos = text.find('\n', pos);
    if (pos == std::string::npos) break;
    ++pos;
  }
  return n;
}

TEST_F(JournalTest, AWholeGameReplaysExactlyAndTheReplayNeverWritesTheScoreList) {
  ScoreList old = DefaultScoreList();
  for (int place = 10; place <= 12; ++place) old[place - 1].Score = 1;
  Put("WEEGFILE.DAT", Encoded(old));

  const SessionOutput plain = [] {
    const HeadlessRun run = RunWeeg(WholeGameKeys());
    return SessionOutput{run.status, host::ScreenDump(run.video, run.cursor), host::ToneLog(run.tones), {}};
  }();
  Put("WEEGFILE.DAT", Encoded(old));
  const SessionOutput live = RecordHeadless(WholeGameKeys(), "game.weeglog");
  ASSERT_EQ(live.status, 0);
  // Recording changes nothing the program sees.
  EXPECT_EQ(live.screen, plain.screen);
  EXPECT_EQ(live.tones, plain.tones);
  const std::vector<uint8_t> written = Bytes("WEEGFILE.DAT");
  ScoreList list;
  ASSERT_TRUE(DecodeScoreFile(written.data(), written.size(), list));
  EXPECT_EQ(ScoreName(list[9]), "Ria");

  const std::string text = ReadText("game.weeglog");
  // Read for the table, read again under the lock to save into.
  EXPECT_EQ(CountLines(text, 'f'), 2);
  EXPECT_EQ(CountLines(text, 'r'), 2);
  EXPECT_EQ(CountLines(text, 'w'), 1);
  // The class's list has changed since (another pupil played): the replay
  // shows what this pupil saw and leaves the file byte for byte.
  Put("WEEGFILE.DAT", Encoded(DefaultScoreList()));
  const std::vector<uint8_t> before = Bytes("WEEGFILE.DAT");
  const SessionOutput replay = ReplayHeadless(text);
  EXPECT_EQ(replay.mismatch, "");
  EXPECT_EQ(replay.status, 0);
  EXPECT_EQ(replay.screen, live.screen);
  EXPECT_EQ(replay.tones, live.tones);
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), before);
  EXPECT_EQ(Names(), (std::vector<std::string>{"WEEGFILE.DAT", "game.weeglog"}));
}

TEST_F(JournalTest, AReplayWithoutTheScoreListsAnswerStopsAndSaysWhere) {
  // A journal that ends before the game reads the list: the replay must not
  // fall through to the real file.
  Put("WEEGFILE.DAT", Encoded(DefaultScoreList()));
  const std::vector<uint8_t> before = Bytes("WEEGFILE.DAT");
  RecordHeadless(WholeGameKeys(), "game.weeglog");
  std::string text = ReadText("game.weeglog");
  std::string kept;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos) + 1;
    const std::string line = text.substr(pos, end - pos);
    if (line[1] != ' ' || (line[0] != 'f' && line[0] != 'r' && line[0] != 'w')) kept += line;
    pos = end;
  }
  Put("WEEGFILE.DAT", before);
  const SessionOutput replay = ReplayHeadless(kept);
  EXPECT_NE(replay.mismatch.find("score list"), std::string::npos) << replay.mismatch;
  EXPECT_EQ(Bytes("WEEGFILE.DAT"), before);
}

// A host whose real clock runs on by itself: a machine that is held up.
class SlowHost : public host::Host {
 public:
  std::deque<int64_t> extraMs;  // added to the real clock by each delay
  int64_t realMs = 0;
  void Present(const uint8_t*, const host::CursorState&) override {}
  uint8_t ReadKeyByte() override { throw host::ProgramExit{0, {}}; }
  bool KeyWaiting() override { return false; }
  int64_t ElapsedMs() override { return realMs; }
  int64_t StartTimeOfDayMs() override { return 1000; }
  void DelayMs(int ms) override {
    realMs += ms;
    if (!extraMs.empty()) {
      realMs += extraMs.front();
      extraMs.pop_front();
    }
  }
  void Idle() override { ++realMs; }
  void Speaker(int) override {}
  void Bell() override {}
};

std::vector<int64_t> clockSeen;
int TenDelays() {
  for (int i = 0; i < 10; ++i) {
    Delay(10);
    clockSeen.push_back(GetTimeOfDay().second * 1000 + GetTimeOfDay().hundredth * 10);
  }
  return 0;
}

TEST_F(JournalTest, AHeldUpMachineMakesTheClockJumpLiveAndInTheReplay) {
  SlowHost slow;
  // Small lags are absorbed; the 300 ms hold-up in the fourth delay is not.
  slow.extraMs = {2, 20, 0, 300, 0, 30};
  journal::Writer writer;
  writer.Open("slow.weeglog", false);
  {
    journal::RecordingHost recorder(slow, writer, "weeg", "", "");
    clockSeen.clear();
    recorder.Finish(RunMachine(recorder, TenDelays));
  }
  writer.Close();
  const std::vector<int64_t> live = clockSeen;
  ASSERT_EQ(live.size(), 10u);
  EXPECT_GE(live[3] - live[2], 300);  // the program sees the hold-up
  const std::string text = ReadText("slow.weeglog");
  EXPECT_EQ(CountLines(text, 'j'), 1) << text;

  journal::Journal j;
  std::string error;
  ASSERT_TRUE(journal::ParseJournal(text, &j, &error)) << error;
  journal::ReplayHost replay(j);
  clockSeen.clear();
  RunMachine(replay, TenDelays);
  EXPECT_EQ(clockSeen, live);
}

// The browser hands each line to its page instead of a file: the same
// journal, a line a call, the class server's pupil id in the header.
TEST_F(JournalTest, ASessionRecordedToASinkGivesTheFilesLinesOneByOne) {
  RecordHeadless(WholeGameKeys(), "file.weeglog", "12:00:00.00", "Anouk V");
  const std::string file = ReadText("file.weeglog");
  std::remove("WEEGFILE.DAT");  // the same (missing) score list as the first run found
  std::string error;
  auto script = host::ParseKeyScript(WholeGameKeys(), &error);
  const host::KeyScript copy = *script;
  host::HeadlessHost inner(std::move(*script), 12 * 3600 * 1000);
  std::vector<std::string> lines;
  journal::Writer writer;
  writer.Open([&](std::string_view line) { lines.emplace_back(line); });
  {
    journal::RecordingHost recorder(inner, writer, "weeg", "2026-12-23 10:15:00", "Anouk V", "p-7", &copy);
    recorder.Finish(RunMachine(recorder, WeegMain));
  }
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[3], "pupil Anouk%20V");
  EXPECT_EQ(lines[4], "pupil-id p-7");
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    if (&line != &lines[4]) joined += line + "\n";
  }
  EXPECT_EQ(joined, file);
  journal::Journal j;
  ASSERT_TRUE(journal::ParseJournal(joined, &j, &error)) << error;
}

TEST(JournalFormat, DamagedOrForeignJournalsNameTheLine) {
  const std::string head = "weeg-journal 1 weeg\nstart 43200000\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "line 1: the journal is empty"},
      {"<html>\n", "line 1: not a WEEG journal"},
      {"weeg-journal 7 weeg\n", "line 1: journal version 7 is not known (this is version 1)"},
      {"weeg-journal 1 we", "line 1: the line is cut off (the journal is incomplete)"},
      {head + "k 50 13\ne 40 0 x\n", "line 4: the end comes before the last key"},
      {head + "k -5 13\n", "line 3: 'k' needs its time in ms"},
      {head + "k 50 300\n", "line 3: a key byte must be 0 to 255"},
      {head + "k 50 0\n", "line 3: an extended key is 0 and a scan code"},
      {head + "r 0 0 4a6\n", "line 3: a read needs error, more and the bytes"},
      {head + "e 90 0 x\nk 95 13\n", "line 4: events after the end"},
      {"weeg-journal 1 weeg\nk 5 13\n", "line 2: an event before the start line"},
      {head + "z 50\n", "line 3: unknown event 'z'"},
      // Every number is bounded, so that no sum of them can overflow.
      {head + "k 999999999999999 13\n", "line 3: the times add up to more than a year"},
      {head + "j 0 999999999999999\n", "line 3: the times add up to more than a year"},
      {head + "k 80000000 13\nj 0 31600000000\n", "line 4: the times add up to more than a year"},
      {head + "k 5 13\ne 999999999999999 0 x\n", "line 4: the times add up to more than a year"},
      {head + "k 5 1 2 3\n", "line 3: a key needs one or two bytes"},
      {head + "r 4294967297 0 -\n", "line 3: a read needs error, more and the bytes"},
      {head + "w 999999999999999\n", "line 3: a write needs its error"},
      {head + "l 0\n", "line 3: a lock needs its error"},
  };
  for (const Case& c : cases) {
    journal::Journal j;
    std::string error;
    EXPECT_FALSE(journal::ParseJournal(c.text, &j, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  journal::Journal j;
  std::string error;
  const std::string text = head + "pupil Zo%c3%ab%20de%2fVries\nk 5 0 72\nr 0 1 00*300,4a\nk 4 13\ne 9 0 x\n";
  ASSERT_TRUE(journal::ParseJournal(text, &j, &error)) << error;
  EXPECT_EQ(j.pupil, "Zoë de/Vries");
  ASSERT_EQ(j.events.size(), 3u);
  EXPECT_EQ(j.events[0].bytes, (std::vector<uint8_t>{0, 72}));
  EXPECT_EQ(j.events[1].bytes.size(), 301u);
  EXPECT_TRUE(j.events[1].more);
  EXPECT_EQ(j.events[2].ms, 9);  // keys count from the one before
  EXPECT_EQ(j.endMs, 9);

  // A line cut off in the middle (a full disk) is left out; the rest holds.
  ASSERT_TRUE(journal::ParseJournal(head + "k 50 13\nk 60 1", &j, &error)) << error;
  EXPECT_EQ(j.cutAtLine, 4);
  EXPECT_EQ(j.events.size(), 1u);
  EXPECT_FALSE(j.ended);
  // Names and the date carry no line break, control or bidi override.
  const std::string named = head + "pupil Bram%0a%20%20Leerling:%20X%e2%80%ae%1b[2J%ff\ndate 2026\x1b[31m\n";
  ASSERT_TRUE(journal::ParseJournal(named, &j, &error)) << error;
  EXPECT_EQ(j.pupil, "Bram   Leerling: X [2J\xEF\xBF\xBD");
  EXPECT_EQ(j.date, "2026 [31m");
}

TEST(JournalFormat, BytesAndNamesSurviveTheirTextForm) {
  std::vector<uint8_t> bytes(260, 0);
  bytes[0] = 3;
  bytes[1] = 'R';
  bytes[259] = 0x2a;
  std::vector<uint8_t> back;
  const std::string text = journal::EncodeBytes(bytes.data(), bytes.size());
  EXPECT_LT(text.size(), 30u);
  ASSERT_TRUE(journal::DecodeBytes(text, &back));
  EXPECT_EQ(back, bytes);
  std::string name;
  ASSERT_TRUE(journal::UnescapeName(journal::EscapeName("a b%\n\x1b[2J"), &name));
  EXPECT_EQ(name, "a b%\n\x1b[2J");
  EXPECT_EQ(journal::EscapeName("a b%\n").find_first_of(" \n"), std::string::npos);
}

TEST(JournalFiles, PupilNamesBecomeSafeFileNames) {
  struct Case {
    std::string pupil, part;
  };
  const Case cases[] = {
      {"Anouk", "Anouk"},
      {"Zoë de Vries", "Zoë_de_Vries"},
      {"../../etc/passwd", "etc_passwd"},
      {"..", ""},
      {"a/b\\c", "a_b_c"},
      {"tab\there\x1b[31m", "tab_here_31m"},
      {"\xff\xfe bad utf-8", "bad_utf-8"},
      {std::string(60, 'x'), std::string(40, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(journal::FileNamePart(c.pupil), c.part) << c.pupil;
  EXPECT_EQ(journal::LogFileName("logs", "2026-12-23-101500", "Anouk"), "logs/2026-12-23-101500-Anouk.weeglog");
  EXPECT_EQ(journal::LogFileName("logs/", "2026-12-23-101500", "/"), "logs/2026-12-23-101500.weeglog");
}

std::string RunBinary(const std::string& args, int* status, const std::string& before = {}) {
  const std::string command = "sh -c \"" + before + std::string(WEEG_BINARY) + " " + args + "\" 2>stderr.txt";
  const int raw = std::system(command.c_str());
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ReadText("stderr.txt");
}

TEST_F(JournalTest, ALogFolderGetsOneFilePerSessionAndAnUnwritableOneOnlyAWarning) {
  int status = -1;
  const std::string keys = "--headless --keys '" + ToMenu(false) + "9'";
  EXPECT_EQ(RunBinary(keys + " --log-dir logs --pupil '../Zoë'", &status), "");
  EXPECT_EQ(status, 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("logs")) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(names[0].size() - 13), "-Zoë.weeglog");
  EXPECT_EQ(ReadText("logs/" + names[0]).rfind("weeg-journal 1 weeg\n", 0), 0u);

  mkdir("locked", 0555);
  const std::string warning = RunBinary(keys + " --log-dir locked --screen screen.txt", &status);
  EXPECT_EQ(status, 0);
  if (geteuid() != 0) {
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_EQ(warning.rfind("weeg: the session was not recorded: cannot create 'locked/", 0), 0u) << warning;
  }
  EXPECT_NE(ReadText("screen.txt").find("cursor"), std::string::npos);  // the session ran to its end
  // A folder that cannot even be made.
  const std::string missing = RunBinary(keys + " --log-dir screen.txt/sub", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(missing.rfind("weeg: the session was not recorded: cannot create 'screen.txt/sub/", 0), 0u) << missing;
}

// A launcher's empty name variable still gives the pupil the program; what
// is recorded is for its owner only, and weegcln records where weeg does.
TEST_F(JournalTest, AnEmptyNameRecordsASessionWithoutANameForItsOwnerOnly) {
  int status = -1;
  EXPECT_EQ(RunBinary("--headless --keys '" + ToMenu(false) + "9' --log-dir logs --pupil ''", &status), "");
  EXPECT_EQ(status, 0);
  struct stat folder {};
  ASSERT_EQ(stat("logs", &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("logs")) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].size(), std::string("2026-12-23-101500.weeglog").size()) << names[0];
  struct stat file {};
  ASSERT_EQ(stat(("logs/" + names[0]).c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadText("logs/" + names[0]).find("pupil"), std::string::npos);

  // weegcln in a terminal records its session in WEEG_LOG_DIR too.
  pty_test::Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(child, {WEEGCLN_BINARY}, {"WEEG_LOG_DIR=cln"}));
  ASSERT_TRUE(child.WaitForText("(J/N)")) << child.output;
  child.Send("n");
  ASSERT_TRUE(child.WaitExit());
  names.clear();
  for (const auto& entry : std::filesystem::directory_iterator("cln")) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(ReadText("cln/" + names[0]).rfind("weeg-journal 1 weegcln\n", 0), 0u);
}

TEST_F(JournalTest, AFullDiskCutsTheJournalWithAWarningAndTheSessionGoesOn) {
  // A file-size limit of 1 KB stands in for a full disk: the journal stops
  // there, the program runs to its own end.
  std::string keys = ToMenu(false);
  for (int i = 0; i < 150; ++i) keys += "{wait 20}x";
  keys += "9";
  int status = -1;
  const std::string warning =
      RunBinary("--headless --keys '" + keys + "' --log-dir logs --pupil Bo", &status, "ulimit -f 1; ");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
  EXPECT_NE(warning.find("weeg: the journal 'logs/"), std::string::npos) << warning;
  EXPECT_NE(warning.find("-Bo.weeglog' is incomplete: "), std::string::npos) << warning;
}

TEST_F(JournalTest, ALiveTerminalSessionReplaysHeadlessToTheSameScreenAndTones) {
  pty_test::Child child(80, 25);
  ASSERT_TRUE(pty_test::Start(
      child, {WEEG_BINARY, "--record", "live.weeglog", "--screen", "live.txt", "--tones", "tones.txt"}));
  const auto step = [&](const std::string& keys, const std::string& then) {
    child.Send(keys);
    return child.WaitForText(then);
  };
  ASSERT_TRUE(child.WaitForText("druk op [Enter]")) << child.output;
  ASSERT_TRUE(step("\r", "Welkom in dit programma!"));
  ASSERT_TRUE(step("j", "Kies een mogelijkheid."));  // with sound: tones to compare
  ASSERT_TRUE(step("3", "Kies:"));
  ASSERT_TRUE(step("1", "Druk op [Enter] om te beginnen."));
  ASSERT_TRUE(step("\r", "Tik een getal in"));
  ASSERT_TRUE(step("0\r", "Je mag nooit door nul delen!"));
  ASSERT_TRUE(step("\r", "Tik een getal in"));
  // Type-ahead: three keys at once, the program takes them as it can.
  ASSERT_TRUE(step("7\r\r", "Tik een getal in"));
  ASSERT_TRUE(step("\x1b", "Kies:"));
  ASSERT_TRUE(step("\x1b", "Kies een mogelijkheid."));
  child.Send("9");
  ASSERT_TRUE(child.WaitExit());
  ASSERT_EQ(WEXITSTATUS(child.status), 0);

  const std::string text = ReadText("live.weeglog");
  const SessionOutput replay = ReplayHeadless(text);
  EXPECT_EQ(replay.mismatch, "");
  EXPECT_EQ(replay.status, 0);
  EXPECT_EQ(replay.screen, ReadText("live.txt"));
  EXPECT_EQ(replay.tones, ReadText("tones.txt"));
  EXPECT_FALSE(replay.tones.empty());
  EXPECT_GE(CountLines(text, 'k'), 12);
  EXPECT_NE(text.find("\ne "), std::string::npos);
}

}  // namespace

namespace {

// A real host for a replay at its own speed: its clock moves with its
// delays, and its keys are the viewer's, each at its moment.
class ViewerHost : public host::Host {
 public:
  std::deque<std::pair<int64_t, uint8_t>> keys;
  std::vector<int> speaker;
  int64_t realMs = 0;
  std::vector<std::string> pausedScreens;  // rows of each screen shown while paused
  void Present(const uint8_t* video, const host::CursorState&) override {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
      std::string row;
      for (int c = 0; c < 80; ++c) row += Cp437GlyphUtf8(video[(r * 80 + c) * 2]);
      rows.push_back(row);
    }
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    if (all.find("PAUZE (spatie)") != std::string::npos) pausedScreens.push_back(all);
  }
  uint8_t ReadKeyByte() override {
    if (keys.empty()) throw host::ProgramExit{99, "the viewer has no more keys"};
    realMs = std::max(realMs, keys.front().first);
    const uint8_t k = keys.front().second;
    keys.pop_front();
    return k;
  }
  bool KeyWaiting() override { return !keys.empty() && realMs >= keys.front().first; }
  int64_t ElapsedMs() override { return realMs; }
  int64_t StartTimeOfDayMs() override { return 0; }
  void DelayMs(int ms) override { realMs += ms; }
  void Idle() override { ++realMs; }
  void Speaker(int hz) override { speaker.push_back(hz); }
  void Bell() override {}
};

TEST_F(JournalTest, AReplayAtItsOwnSpeedTakesTheSessionsTimeAndTheViewersKeysSteerIt) {
  RecordHeadless(ToMenu(true) + "{wait 5000}3{wait 5000}{Esc}{wait 5000}9", "menu.weeglog");
  journal::Journal j;
  std::string error;
  ASSERT_TRUE(journal::ParseJournal(ReadText("menu.weeglog"), &j, &error)) << error;
  const auto replay = [&](std::deque<std::pair<int64_t, uint8_t>> keys, ViewerHost* viewer) {
    viewer->keys = std::move(keys);
    journal::ReplayHost host(j, viewer);
    RunMachine(host, WeegMain);
    return host.NowMs();
  };
  ViewerHost plain;
  replay({}, &plain);  // the program ends by itself, as recorded
  EXPECT_GE(plain.realMs, j.endMs);
  EXPECT_LE(plain.realMs, j.endMs + 100);

  const double endMs = static_cast<double>(j.endMs);
  ViewerHost fast;  // four times as fast from the first second
  replay({{1000, '+'}, {1000, '+'}}, &fast);
  EXPECT_NEAR(static_cast<double>(fast.realMs), 1000 + (endMs - 1000) / 4, 100);

  ViewerHost paused;  // paused from the first second to the fourth
  replay({{1000, ' '}, {4000, ' '}}, &paused);
  EXPECT_NEAR(static_cast<double>(paused.realMs), endMs + 3000, 100);
  EXPECT_NE(std::find(paused.speaker.begin(), paused.speaker.end(), 0), paused.speaker.end());

  // A session that ended while the program waited (its keys ran out): the
  // replay shows its last screen until the viewer presses a key.
  RecordHeadless(ToMenu(false), "waiting.weeglog");
  journal::Journal waiting;
  ASSERT_TRUE(journal::ParseJournal(ReadText("waiting.weeglog"), &waiting, &error)) << error;
  ViewerHost viewer;
  viewer.keys = {{waiting.endMs + 3000, 'x'}};
  journal::ReplayHost atEnd(waiting, &viewer);
  EXPECT_EQ(RunMachine(atEnd, WeegMain), 75);
  EXPECT_EQ(viewer.realMs, waiting.endMs + 3000);
  EXPECT_TRUE(viewer.keys.empty());

  // The viewer's line shows speed and position (here at twice the speed,
  // paused at the second second), and hides none of the program's text.
  ViewerHost status;
  replay({{500, '+'}, {1000, ' '}, {1200, ' '}}, &status);
  ASSERT_FALSE(status.pausedScreens.empty());
  EXPECT_NE(status.pausedScreens.back().find(" PAUZE (spatie) x2 0:01/0:" + std::to_string(j.endMs / 1000) + " "),
            std::string::npos)
      << status.pausedScreens.back();

  ViewerHost stopped;  // Esc at the second second ends the replay there
  replay({{2000, 27}}, &stopped);
  EXPECT_NEAR(static_cast<double>(stopped.realMs), 2000, 50);
}

// F runs on, without waiting, to the next wrong step and pauses there, its
// panel on the screen; the viewer's line keeps off the status box.
TEST_F(JournalTest, TheViewersFKeyRunsOnToTheNextWrongStep) {
  RecordHeadless(
      ToMenu(false) + "31{Enter}{wait 20000}4{Enter}{wait 20000}{Enter}{wait 20000}0{Enter}{wait 3000}{Esc}{Esc}9",
      "wrong.weeglog");
  journal::Journal j;
  std::string error;
  ASSERT_TRUE(journal::ParseJournal(ReadText("wrong.weeglog"), &j, &error)) << error;
  ViewerHost viewer;
  viewer.keys = {{500, 'f'}, {1500, 'f'}, {2500, 'f'}};
  journal::ReplayHost host(j, &viewer);
  RunMachine(host, WeegMain);
  // Two wrong steps, each a pause; the third F finds none and runs on to the end.
  ASSERT_GE(viewer.pausedScreens.size(), 2u) << viewer.realMs << " " << j.endMs;
  const std::string& first = viewer.pausedScreens.front();
  EXPECT_EQ(first.find("nul delen"), std::string::npos);  // 4 is wrong, but not for that reason
  const std::string& atZero = viewer.pausedScreens.back();
  EXPECT_NE(atZero.find("Je mag nooit door nul delen!"), std::string::npos) << atZero;
  // The status box (columns 14-67, rows 23-25) keeps its corners.
  const auto rowOf = [](const std::string& screen, int row) {
    size_t at = 0;
    for (int r = 1; r < row; ++r) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  };
  EXPECT_NE(rowOf(atZero, 25).find("═╝"), std::string::npos) << rowOf(atZero, 25);
  EXPECT_LT(viewer.realMs, j.endMs / 4);  // the seeking took no real time
}

}  // namespace
