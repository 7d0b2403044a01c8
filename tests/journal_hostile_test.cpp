// Journals as they come from a class folder: cut after any line (a closed
// terminal, a kill), cut inside a line (a full disk), made up by someone.
// Every one ends its replay and its report, and says what was wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/score_entry.h"
#include "tests/harness.h"
#include "tests/journal_fixtures.h"
#include "tests/score_test_dir.h"
#include "tests/text_count.h"
#include "theory/quiz_questions.h"

namespace {

using HostileJournalTest = ScoreDirTest;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// The built program, with a generous bound in place of a hang.
Outcome Weeg(const std::string& args) {
  const std::string command = "timeout 120 " + std::string(WEEG_BINARY) + " " + args + " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText("out.txt"), ReadText("err.txt")};
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The quiz, every question answered with 1.
std::string QuizKeys() {
  std::string keys = ToMenu(false) + "22";
  for (int q = 0; q < QuizQuestionCount; ++q) keys += "{wait 500}1{Enter}";
  return keys + "{Enter}{Esc}9";
}

// Exercise 1 at 12:00 (10x = 30): 3, then 0, then 10.
std::string ExerciseKeys() {
  return ToMenu(false) +
         "31{Enter}{wait 4000}3{Enter}{Enter}{wait 2660}0{Enter}{Enter}{wait 3300}10{Enter}{Enter}{wait 160}{Esc}"
         "{Esc}9";
}

}  // namespace

// Cut after each of its lines, every journal of a game, an exercise and
// the quiz is reported as far as it went (none hangs), beside the whole one.
TEST_F(HostileJournalTest, AJournalCutAfterAnyLineIsReportedAsFarAsItWent) {
  ScoreList old = DefaultScoreList();
  for (int place = 10; place <= 12; ++place) old[place - 1].Score = 1;  // the game's 5 points take place 10
  mkdir("klas", 0700);
  int cuts = 0, saved = 1;
  for (const auto& [name, keys] : {std::pair<std::string, std::string>{"game", WholeGameKeys()},
                                   {"exercise", ExerciseKeys()},
                                   {"quiz", QuizKeys()}}) {
    Put("WEEGFILE.DAT", Encoded(old));
    ASSERT_EQ(RecordHeadless(keys, "klas/" + name + ".weeglog").status, 0) << name;
    const std::vector<std::string> lines = JournalLines(ReadText("klas/" + name + ".weeglog"));
    std::string prefix;
    // From the start line on: before it a journal is no journal yet.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      prefix += lines[i];
      if (i < 1) continue;
      Write("klas/" + name + "-cut" + std::to_string(100 + i) + ".weeglog", prefix);
      ++cuts;
      if (prefix.find("\nw 0\n") != std::string::npos) ++saved;
    }
  }
  ASSERT_GT(cuts, 60);
  const Outcome r = Weeg("--report klas --csv r.csv --html r.html");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Count(r.out, "Sessie "), cuts + 3);
  EXPECT_EQ(Count(r.out, "Let op: de sessie is niet afgesloten (het programma is onderbroken)"), cuts);
  // The whole game has its place; a cut one never claims one it did not get.
  EXPECT_NE(r.out.find("Sessie game.weeglog\n"), std::string::npos);
  EXPECT_EQ(Count(r.out, " in de scorelijst"), saved) << r.out;
  EXPECT_EQ(Count(r.out, "plaats 10 in de scorelijst"), saved);

  // A replay of a game broken off while it polled for keys ends on its
  // last screen.
  const std::vector<std::string> lines = JournalLines(ReadText("klas/game.weeglog"));
  for (size_t cut : {lines.size() / 3, lines.size() / 2, lines.size() - 8}) {
    SCOPED_TRACE(cut);
    const Outcome replay = Weeg("--replay klas/game-cut" + std::to_string(100 + cut - 1) + ".weeglog --headless");
    EXPECT_EQ(replay.status, 0) << replay.err;
  }
}

// One line per kind of made-up journal: each ends its replay and its
// report with the program's own word on it.
TEST_F(HostileJournalTest, MadeUpJournalsEndTheReplayAndTheReportWithAReason) {
  const std::string head = "weeg-journal 1 weeg\nstart 43200000\n";
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 256);
  std::string repeated;
  for (int i = 0; i < 10; ++i) repeated += "k 999999999999999 13\n";
  Write("weegcln.weeglog", "weeg-journal 1 weegcln\nstart 43200000\nk 5 106\nk 5 13\ne 900 0 x\n");
  Write("huge.weeglog", head + repeated);
  Write("negative.weeglog", head + "k -250 13\n");
  Write("longline.weeglog", head + "pupil " + std::string(10u << 20, 'A') + "\nk 5 27\n");
  Write("binary.weeglog", binary);
  Write("answer.weeglog", head + "r 0 0 " + std::string(10u << 20, '0') + "\n");  // never asked for
  Write("cut.weeglog", head + "k 0 13\nk 250 1");
  ASSERT_EQ(mkfifo("fifo.weeglog", 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero.weeglog"), 0);
  {
    std::ofstream big("big.weeglog", std::ios::binary);
    big << head;
  }
  ASSERT_EQ(truncate("big.weeglog", 17 << 20), 0);
  struct Case {
    const char* file;
    int status;
    std::string says;  // on stderr, for the replay and the report alike
  };
  const Case cases[] = {
      {"weegcln.weeglog", 1, "line 1: a journal of weegcln, not of weeg"},
      {"huge.weeglog", 1, "line 3: the times add up to more than a year"},
      {"negative.weeglog", 1, "line 3: 'k' needs its time in ms"},
      {"longline.weeglog", 0, ""},
      {"binary.weeglog", 1, "line 1: not a WEEG journal"},
      {"answer.weeglog", 0, "the replay left the journal: the program never came to the score-list answer of line 3"},
      {"cut.weeglog", 0, "line 4: the line is cut off"},
      {"fifo.weeglog", 1, "not a regular file"},
      {"zero.weeglog", 1, "not a regular file"},
      {"big.weeglog", 1, "larger than 16 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome replay = Weeg(std::string("--replay ") + c.file + " --headless");
    EXPECT_EQ(replay.status, c.status) << replay.err;
    EXPECT_NE(replay.err.find(c.says), std::string::npos) << replay.err;
    const Outcome report = Weeg(std::string("--report ") + c.file);
    EXPECT_EQ(report.status, c.says.empty() || c.status == 0 ? 0 : 1) << report.err;
    if (c.status != 0) {
      EXPECT_NE(report.err.find(c.says), std::string::npos) << report.err;
    }
  }
  // A folder of them: each named, none in the way of the others; weegcln's
  // own journal, at home in a shared log folder, is passed over.
  mkdir("klas", 0700);
  for (const char* file : {"weegcln.weeglog", "binary.weeglog", "longline.weeglog", "fifo.weeglog"}) {
    ASSERT_EQ(rename(file, (std::string("klas/") + file).c_str()), 0);
  }
  const Outcome folder = Weeg("--report klas");
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err,
            "weeg: klas/binary.weeglog: line 1: not a WEEG journal\n"
            "weeg: klas/fifo.weeglog: cannot be read: not a regular file\n");
  EXPECT_EQ(Count(folder.out, "Sessie "), 1);
  EXPECT_NE(folder.out.find("Leerling: " + std::string(200, 'A') + "\n"), std::string::npos);
}
