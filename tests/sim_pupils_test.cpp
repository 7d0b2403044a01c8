// Simulated pupils typing into the real program: their journals replay
// exactly, every step they are judged on has its skills, and the estimate
// tells a pupil who never changes a sign from one who divides well.
#include <gtest/gtest.h>

#include <set>

#include "platform/host/journal/journal.h"
#include "report/live.h"
#include "report/report.h"
#include "report/skills.h"
#include "tests/sim_pupils.h"

namespace {

using report::Skill;

report::Session Replayed(const std::string& text, const std::string& name) {
  journal::Journal j;
  std::string error;
  EXPECT_TRUE(journal::ParseJournal(text, &j, &error)) << error;
  return report::ReplayJournal(WeegMain, j, {name, {}, {}, {}}, false);
}

TEST(SimPupils, ThePupilWhoNeverChangesASignHasThatSkillNotYetAndDivisionMastered) {
  sim::Truth truth;
  truth.known.fill(true);
  truth.known[static_cast<size_t>(Skill::SignChange)] = false;
  truth.neverLearns[static_cast<size_t>(Skill::SignChange)] = true;
  truth.slip = 0.02;
  sim::Pupil pupil(truth, 7);
  std::vector<report::Session> sessions;
  for (int day = 0; day < 3; ++day) {
    const std::string text =
        sim::Session(pupil, "Sanne", "2027-01-0" + std::to_string(4 + day), (9 + day) * 3600000LL, {1, 4});
    sessions.push_back(Replayed(text, "sanne-" + std::to_string(day)));
    EXPECT_EQ(sessions.back().note, "") << text;
    EXPECT_TRUE(sessions.back().ended);
  }
  int judged = 0;
  for (const report::Session& s : sessions) {
    for (const report::Step& step : s.steps) {
      ++judged;
      EXPECT_NE(report::StepSkills(step.exercise, step.step), 0) << step.exercise << "." << step.step;
    }
  }
  EXPECT_GT(judged, 20);
  const std::vector<report::Pupil> pupils = report::GroupPupils(sessions);
  ASSERT_EQ(pupils.size(), 1u);
  const report::PupilMastery m = report::MasteryOf(pupils[0]);
  EXPECT_EQ(report::LevelText(m.LevelOf(Skill::SignChange)), "nog niet");
  EXPECT_EQ(report::LevelText(m.LevelOf(Skill::ChooseDivisor)), "beheerst");
  EXPECT_EQ(report::LevelText(m.LevelOf(Skill::DivideBothSides)), "beheerst");
  EXPECT_EQ(m.Weakest(), static_cast<size_t>(Skill::SignChange));
  // And the sign mistakes are what the journals hold.
  int forgot = 0;
  for (const report::Session& s : sessions) {
    for (const report::Step& step : s.steps) forgot += step.mistake == MistakeKind::ForgotSignChange;
  }
  EXPECT_GT(forgot, 3);
}

// The live tile traces a session as it comes, the report from the whole
// journal: for a session of a pupil with gaps both come to the same.
TEST(SimPupils, TheLiveTileTracesASessionAsTheReportDoes) {
  sim::Truth truth;
  truth.known = {true, false, true, true, false, false, true, true};
  truth.learn.fill(0.2);
  sim::Pupil pupil(truth, 11);
  const std::string text = sim::Session(pupil, "Daan", "2027-01-04", 10 * 3600000LL, {0, 2, 3, 4, 1});
  report::LiveTile tile;
  report::LiveCallbacks callbacks;
  bool given = false;
  callbacks.nextLines = [&](std::string* lines) {
    if (given) return false;
    *lines = text;
    return given = true;
  };
  callbacks.event = [&](const report::LiveEvent& e) { tile.Apply(e); };
  std::string error;
  ASSERT_EQ(report::FollowLive(WeegMain, callbacks, &error), 0) << error;

  const report::Session session = Replayed(text, "daan");
  const report::PupilMastery m = report::MasteryOf(report::Observations({&session}));
  int practised = 0;
  for (size_t i = 0; i < report::SkillCount; ++i) {
    EXPECT_EQ(tile.skills.opportunities[i], m.opportunities[i]) << report::Skills[i].word;
    EXPECT_NEAR(tile.skills.known[i], m.known[i], 1e-12) << report::Skills[i].word;
    practised += m.opportunities[i] > 0;
  }
  EXPECT_EQ(practised, static_cast<int>(report::SkillCount));
  // Every kind of judged step of the real program came by, and has its skills.
  std::set<std::pair<int, int>> kinds;
  for (const report::Step& step : session.steps) {
    kinds.insert({step.exercise, step.exercise == 0 ? 1 : step.step});
    EXPECT_NE(report::StepSkills(step.exercise, step.step), 0) << step.exercise << "." << step.step;
  }
  EXPECT_EQ(kinds.size(), 1u + 1 + 3 + 4 + 4) << "quiz, exercise 1, 2 (no solution step), 3 and 4";
  EXPECT_EQ(tile.skills.Weakest(), m.Weakest());
}

}  // namespace
