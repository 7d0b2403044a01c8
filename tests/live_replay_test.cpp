// A session followed live: its journal fed to the replay a line at a time
// gives exactly the events of the whole journal's replay, each as soon as
// the key it judges has come; a clock jump that comes too late starts the
// replay again; and a teacher's tile kept from those events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/live.h"
#include "shell/main_program.h"
#include "tests/harness.h"
#include "tests/journal_fixtures.h"
#include "tests/score_test_dir.h"

namespace {

using LiveReplayTest = ScoreDirTest;

// At 12:00 exercise 1 poses 7x = 7; the pupil divides by 3, 0 and 1, each
// wrong (the answer is then shown), and leaves. The Enters: two to the
// menu, the introduction's, then each answer's and the one after its panel.
const std::string ThreeWrong =
    "1{wait 500}{Enter}{wait 2000}3{Enter}{wait 1000}{Enter}{wait 2000}0{Enter}{wait 1000}{Enter}"
    "{wait 2000}1{Enter}{wait 1000}{Enter}{wait 3000}{Esc}{wait 500}{Esc}{wait 300}9";

// The lines as a page sends them: those of one moment (a key and the keys
// and score-list answers that follow it at once) never apart.
std::vector<std::string> Moments(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const bool sameMoment =
        (line.starts_with("k 0 ") || std::string("frwl").find(line[0]) != std::string::npos) && !out.empty();
    if (sameMoment) {
      out.back() += line;
    } else {
      out.push_back(line);
    }
  }
  return out;
}

std::string Describe(const report::LiveEvent& e) {
  return std::to_string(static_cast<int>(e.kind)) + "@" + std::to_string(e.atMs) + " ex" + std::to_string(e.exercise) +
         " eq" + std::to_string(e.equation) + " s" + std::to_string(e.step) + " a" + std::to_string(e.attempt) + " '" +
         e.typed + "' " + (e.right ? "goed" : "fout") + " m" + std::to_string(static_cast<int>(e.mistake)) + " bar" +
         std::to_string(e.bar) + " v" + std::to_string(e.value) + " " + e.text;
}

struct Followed {
  std::vector<std::string> events;
  std::vector<std::pair<int, size_t>> caught;  // lines given, events told by then
  int restarts = 0;
  int status = -1;
  report::LiveTile tile;
  report::LiveTile waiting;  // the tile when the replay last waited for lines
};

// Feeds the batches one by one, each only when the replay asks for more.
Followed Follow(const std::vector<std::string>& batches) {
  Followed f;
  size_t next = 0;
  report::LiveCallbacks callbacks;
  callbacks.nextLines = [&](std::string* lines) {
    if (next >= batches.size()) return false;
    *lines = batches[next++];
    return true;
  };
  callbacks.event = [&](const report::LiveEvent& e) {
    f.events.push_back(Describe(e));
    f.tile.Apply(e);
  };
  callbacks.caughtUp = [&](int lines, int64_t) {
    f.caught.emplace_back(lines, f.events.size());
    f.waiting = f.tile;
  };
  callbacks.restarted = [&] {
    ++f.restarts;
    f.events.clear();
    f.tile = {};
  };
  std::string error;
  f.status = report::FollowLive(WeegMain, callbacks, &error);
  EXPECT_EQ(error, "");
  return f;
}

std::string KeyScript(const std::string& tail) { return ToMenu(false) + "3" + tail; }

TEST_F(LiveReplayTest, ALineAtATimeGivesTheWholeReplaysEventsEachAsSoonAsItsKeyHasCome) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"exercise 1, three wrong", KeyScript(ThreeWrong)},
      // The game polls the keys between its delays: a poll waits for the line.
      {"a game", ToMenu(false) + "4{Enter}{Enter}1{Enter}{wait 100}{Down}{wait 300}{Down}{wait 1000}{Left}"
                                 "{wait 3000}{Esc}{wait 8000}Ria{Enter}{wait 3000}x9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordHeadless(c.keys, "live.weeglog");
    const std::string text = ReadText("live.weeglog");
    const Followed whole = Follow({text});
    ASSERT_FALSE(whole.events.empty());
    const std::vector<std::string> batches = Moments(JournalLines(text));
    const Followed live = Follow(batches);
    EXPECT_EQ(live.events, whole.events);
    EXPECT_EQ(live.restarts, 0);
    EXPECT_EQ(live.status, 0);
    // Whenever the replay asks for the next key, every event up to the
    // moment of the last key given has been told (a score-list answer may
    // still be due from that key).
    journal::Journal j;
    std::string error;
    for (const auto& [given, told] : live.caught) {
      std::string head;
      for (const std::string& b : batches) {
        if (std::count(head.begin(), head.end(), '\n') >= given) break;
        head += b;
      }
      ASSERT_TRUE(journal::ParseJournal(head, &j, &error)) << error;
      int64_t lastKeyMs = -1;
      for (const journal::Event& e : j.events) {
        if (e.type == 'k') lastKeyMs = e.ms;
      }
      size_t due = 0;
      for (const std::string& e : whole.events) {
        const int64_t at = std::stoll(e.substr(e.find('@') + 1));
        if (at <= lastKeyMs) ++due;
      }
      EXPECT_GE(told, due) << "after " << given << " lines";
    }
  }
}

TEST_F(LiveReplayTest, AClockJumpThatComesAfterTheReplayPassedItStartsTheReplayAgain) {
  RecordHeadless(KeyScript(ThreeWrong), "live.weeglog");
  std::vector<std::string> lines = JournalLines(ReadText("live.weeglog"));
  // The machine was held up 700 ms just after the second wrong Enter (the
  // feedback's delays follow it): the jump is told after that key's line.
  size_t at = 0;
  int enters = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("k ") && lines[i].ends_with(" 13\n") && ++enters == 6) at = i + 1;
  }
  ASSERT_GT(at, 0u);
  lines.insert(lines.begin() + static_cast<long>(at), "j 5 700\n");
  std::string& end = lines.back();  // "e MS STATUS PLACE": later by the jump
  ASSERT_TRUE(end.starts_with("e "));
  const size_t space = end.find(' ', 2);
  end = "e " + std::to_string(std::stoll(end.substr(2, space - 2)) + 705) + end.substr(space);
  std::string text;
  for (const std::string& l : lines) text += l;
  const Followed whole = Follow({text});
  const Followed live = Follow(Moments(lines));
  EXPECT_EQ(whole.restarts, 0);
  EXPECT_EQ(live.restarts, 1);
  EXPECT_EQ(live.events, whole.events);
}

// Since when a pupil waits: the third wrong step in a row (or two quiet
// minutes), and the last right step that followed a wrong one.
TEST(LiveTileWaiting, HelpAndRecoveryCountFromTheirOwnMoment) {
  report::LiveTile tile;
  const auto at = [&](LearningEventKind kind, int64_t ms, bool right = false) {
    report::LiveEvent e;
    e.kind = kind;
    e.atMs = ms;
    e.exercise = 1;
    e.step = 1;
    e.right = right;
    tile.Apply(e);
  };
  at(LearningEventKind::ExerciseStarted, 0);
  at(LearningEventKind::StepJudged, 1000, true);
  EXPECT_EQ(report::RecoveredSinceMs(tile, 0), -1);  // right, but never wrong before
  at(LearningEventKind::StepJudged, 2000);
  at(LearningEventKind::StepJudged, 3000, true);
  EXPECT_EQ(report::RecoveredSinceMs(tile, 500), 500);
  at(LearningEventKind::StepJudged, 4000);
  at(LearningEventKind::StepJudged, 5000);
  EXPECT_EQ(report::HelpSinceMs(tile, 0), -1);
  at(LearningEventKind::StepJudged, 6000);  // the third wrong in a row
  at(LearningEventKind::StepJudged, 9000);
  EXPECT_EQ(report::HelpSinceMs(tile, 1000), 4000);
  EXPECT_EQ(report::RecoveredSinceMs(tile, 1000), 7000);
  // Quiet long enough: the help came when the two minutes were full.
  EXPECT_EQ(report::HelpSinceMs(tile, report::HelpAfterQuietMs + 60000), report::HelpAfterQuietMs + 60000 + 3000);
  at(LearningEventKind::StepJudged, 10000, true);
  EXPECT_EQ(report::HelpSinceMs(tile, 0), -1);
  EXPECT_EQ(report::HelpSinceMs(tile, report::HelpAfterQuietMs + 5), 5);
  EXPECT_EQ(report::RecoveredSinceMs(tile, 0), 0);
}

TEST_F(LiveReplayTest, TheTileShowsWhatThePupilDoesAndAsksForHelpAfterThreeWrongInARow) {
  RecordHeadless(KeyScript(ThreeWrong), "live.weeglog");
  const std::vector<std::string> lines = JournalLines(ReadText("live.weeglog"));
  // Followed up to the third wrong Enter: in exercise 1, three wrong.
  size_t upTo = 0;
  int enters = 0;
  for (size_t i = 0; i < lines.size() && upTo == 0; ++i) {
    if (lines[i].starts_with("k ") && lines[i].ends_with(" 13\n") && ++enters == 8) upTo = i + 1;
  }
  std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(upTo));
  const report::LiveTile tile = Follow(Moments(head)).waiting;
  EXPECT_EQ(tile.DoingText(), "oefening 1");
  EXPECT_EQ(tile.wrongInARow, 3);
  EXPECT_EQ(tile.VerdictText(), "fout: gedeeld door een andere deler");
  EXPECT_EQ(tile.bar, 6);
  EXPECT_EQ(tile.cells, "ffffff");
  EXPECT_TRUE(report::NeedsHelp(tile, 0));
  EXPECT_EQ(tile.OnTaskMs(tile.lastEventMs + 5000), tile.lastEventMs + 5000 - 750);  // since the introduction
  // Two quiet minutes in an exercise, but not at the menu.
  report::LiveTile quiet;
  quiet.doing = report::LiveTile::Doing::Exercise;
  EXPECT_FALSE(report::NeedsHelp(quiet, report::HelpAfterQuietMs - 1));
  EXPECT_TRUE(report::NeedsHelp(quiet, report::HelpAfterQuietMs));
  quiet.doing = report::LiveTile::Doing::Menu;
  EXPECT_FALSE(report::NeedsHelp(quiet, 10 * report::HelpAfterQuietMs));

  const Followed all = Follow(Moments(lines));
  EXPECT_EQ(all.tile.DoingText(), "menu");
  EXPECT_EQ(all.tile.wrongInARow, 0);
}

// The tile's bar takes each step's colour as the pupil's bar does; a new
// series empties it; the quiz's wrong answer is said once.
TEST(LiveTile, TheBarHoldsRightAndWrongCellsAndTheVerdictSaysItOnce) {
  using K = LearningEventKind;
  report::LiveTile tile;
  const auto apply = [&](K kind, int bar, bool right, int step = 0) {
    report::LiveEvent e;
    e.kind = kind;
    e.exercise = kind == K::QuizAnswered ? 0 : 1;
    e.bar = bar;
    e.step = step;
    e.right = right;
    e.mistake = right ? MistakeKind::None : kind == K::QuizAnswered ? MistakeKind::QuizWrong : MistakeKind::ZeroDivisor;
    tile.Apply(e);
  };
  apply(K::ExerciseStarted, 0, false);
  apply(K::SeriesStarted, 0, false);
  apply(K::StepJudged, 2, false);
  apply(K::StepJudged, 8, true);
  EXPECT_EQ(tile.cells, "ffgggggg");
  EXPECT_EQ(tile.BarCells(), 30);
  EXPECT_EQ(tile.VerdictText(), "goed");
  apply(K::SeriesStarted, 0, false);
  EXPECT_EQ(tile.cells, "");
  apply(K::ExerciseEnded, 0, false);
  apply(K::QuizAnswered, 0, true, 1);
  apply(K::QuizAnswered, 0, false, 2);
  EXPECT_EQ(tile.cells, "gf");
  EXPECT_EQ(tile.BarCells(), 9);
  EXPECT_EQ(tile.VerdictText(), "fout antwoord");
}

// F1's theory over an exercise leaves the tile's bar as it was; the step
// found right at once after it counts as help for the skills. A sign that
// stays unchanged over three equations makes the rule by mastery ask for help.
TEST(LiveTile, TheTheoryKeepsTheBarAndTheSkillRuleAsksForHelpWhenASkillStaysNotYet) {
  using report::LiveEvent;
  report::LiveTile tile;
  const auto apply = [&](LearningEventKind kind, int exercise, int step, bool right, MistakeKind mistake, int bar) {
    LiveEvent e;
    e.kind = kind;
    e.exercise = exercise;
    e.step = step;
    e.right = right;
    e.mistake = mistake;
    e.bar = bar;
    tile.Apply(e);
  };
  apply(LearningEventKind::ExerciseStarted, 1, 0, false, MistakeKind::None, 0);
  apply(LearningEventKind::EquationStarted, 1, 0, false, MistakeKind::None, 0);
  apply(LearningEventKind::StepJudged, 1, 1, true, MistakeKind::None, 6);
  apply(LearningEventKind::EquationStarted, 1, 0, false, MistakeKind::None, 6);
  apply(LearningEventKind::TheoryHelpShown, 1, 0, false, MistakeKind::None, 0);
  EXPECT_EQ(tile.cells, "gggggg");
  EXPECT_EQ(tile.bar, 6);
  apply(LearningEventKind::StepJudged, 1, 1, true, MistakeKind::None, 12);
  const size_t divisor = static_cast<size_t>(report::Skill::ChooseDivisor);
  // Right, then a hint: the textbook update with the defaults.
  const report::BktParams& p = report::DefaultSkillParams[divisor];
  EXPECT_DOUBLE_EQ(tile.skills.known[divisor], report::BktUpdate(report::BktUpdate(p.prior, true, p), false, p));
  EXPECT_FALSE(report::NeedsHelpBySkill(tile));

  apply(LearningEventKind::ExerciseStarted, 4, 0, false, MistakeKind::None, 0);
  for (int equation = 1; equation <= 3; ++equation) {
    apply(LearningEventKind::EquationStarted, 4, 0, false, MistakeKind::None, 0);
    apply(LearningEventKind::StepJudged, 4, MoveStepNumber, false, MistakeKind::ForgotSignChange, 0);
    EXPECT_EQ(report::NeedsHelpBySkill(tile), equation >= report::LowAfterOpportunities) << equation;
    apply(LearningEventKind::StepJudged, 4, MoveStepNumber, false, MistakeKind::ForgotSignChange, 0);
    apply(LearningEventKind::StepJudged, 4, MoveStepNumber, true, MistakeKind::None, 3);
  }
  EXPECT_EQ(report::WeakestSkillText(tile), "teken wisselen");
  EXPECT_EQ(tile.skills.opportunities[static_cast<size_t>(report::Skill::SignChange)], 3);
}

}  // namespace
