// Simulated pupils typing into the real program: their journals replay
// exactly, every step they are judged on has its skills, and the estimate
// tells a pupil who never changes a sign from one who divides well.
#include <gtest/gtest.h>

#include "platform/host/journal/journal.h"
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

}  // namespace
