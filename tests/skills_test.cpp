// The skill model: every judged step and every mistake kind has its skill;
// the knowledge-tracing update against a table worked by hand; what a step
// says of its skills (right at once, after help, wrong); levels, weeks, and
// the parameters fitted back from pupils drawn with known ones.
#include <gtest/gtest.h>

#include <random>

#include "report/skills.h"

namespace {

using report::Outcome;
using report::Skill;

TEST(Skills, EveryStepKindAndMistakeKindHasASkill) {
  std::array<int, report::SkillCount> exercised{}, blamed{};
  const auto count = [&](report::SkillSet set) {
    for (size_t i = 0; i < report::SkillCount; ++i) exercised[i] += report::Has(set, static_cast<Skill>(i));
  };
  for (int q = 1; q <= report::QuizQuestionCount; ++q) {
    EXPECT_EQ(report::StepSkills(0, q), report::Bit(Skill::Recognise)) << q;
    count(report::StepSkills(0, q));
  }
  EXPECT_NE(report::StepSkills(1, 1), 0);
  count(report::StepSkills(1, 1));
  for (int exercise = 2; exercise <= 4; ++exercise) {
    for (int step = 1; step <= 4; ++step) {
      EXPECT_NE(report::StepSkills(exercise, step), 0) << exercise << "." << step;
      count(report::StepSkills(exercise, step));
    }
  }
  EXPECT_EQ(report::StepSkills(1, 2), 0);
  EXPECT_EQ(report::StepSkills(4, 5), 0);
  EXPECT_EQ(report::StepSkills(0, 10), 0);
  for (const MistakeWords& m : Mistakes) {
    if (m.kind == MistakeKind::None) continue;
    const report::MistakeSkill& s = report::SkillOf(m.kind);
    EXPECT_EQ(s.kind, m.kind);
    ++blamed[static_cast<size_t>(s.skill)];
  }
  for (size_t i = 0; i < report::SkillCount; ++i) {
    EXPECT_GT(exercised[i], 0) << report::Skills[i].word << " is exercised by no step";
    EXPECT_GT(blamed[i], 0) << report::Skills[i].word << " is blamed by no mistake";
  }
}

// Worked by hand with P(L0) 0.3, P(T) 0.1, P(S) 0.1, P(G) 0.2:
//   right: P(L|obs) = .3*.9 / (.3*.9 + .7*.2) = .6585, P(L) = .6585 + .3415*.1 = .6927
//   wrong: .6927*.1 / (.6927*.1 + .3073*.8) = .2198, P(L) = .2978
//   hint (counted wrong): .2978*.1 / (.02978 + .7022*.8) = .0504, P(L) = .1453
//   right: .1453*.9 / (.1308 + .8547*.2) = .4335, P(L) = .4901
TEST(Skills, TheUpdateFollowsTheHandWorkedTable) {
  const report::BktParams p{0.3, 0.1, 0.1, 0.2};
  struct Row {
    bool right;
    double predicted, posterior, known;
  };
  const Row table[] = {
      {true, 0.4100, 0.6585, 0.6927},
      {false, 0.6849, 0.2198, 0.2978},
      {false, 0.4085, 0.0504, 0.1453},
      {true, 0.3017, 0.4335, 0.4901},
  };
  double known = p.prior;
  for (const Row& row : table) {
    EXPECT_NEAR(report::BktPredict(known, p), row.predicted, 5e-5);
    EXPECT_NEAR(report::BktPosterior(known, row.right, p), row.posterior, 5e-5);
    known = report::BktUpdate(known, row.right, p);
    EXPECT_NEAR(known, row.known, 5e-5);
  }

  // The same through a pupil's observations, the hint marked and counted wrong.
  report::SkillParams params = report::DefaultSkillParams;
  params[static_cast<size_t>(Skill::SignChange)] = p;
  const std::vector<report::Observation> seen = {{Skill::SignChange, Outcome::Right},
                                                 {Skill::SignChange, Outcome::Wrong},
                                                 {Skill::SignChange, Outcome::Hint, true},
                                                 {Skill::SignChange, Outcome::Right}};
  const report::PupilMastery m = report::MasteryOf(seen, params);
  ASSERT_EQ(m.trace.size(), 4u);
  EXPECT_NEAR(m.trace[2].known, 0.1453, 5e-5);
  EXPECT_TRUE(m.trace[2].theoryHelp);
  EXPECT_NEAR(m.known[static_cast<size_t>(Skill::SignChange)], 0.4901, 5e-5);
  EXPECT_EQ(m.opportunities[static_cast<size_t>(Skill::SignChange)], 4);
  EXPECT_EQ(m.known[static_cast<size_t>(Skill::Recognise)], report::DefaultSkillParams[0].prior);
  EXPECT_EQ(m.Weakest(), static_cast<size_t>(Skill::SignChange));
}

report::Step At(int exercise, int equation, int step, int attempt, bool right, MistakeKind mistake = MistakeKind::None,
                bool theoryHelp = false) {
  report::Step s;
  s.exercise = exercise;
  s.equation = equation;
  s.step = step;
  s.attempt = attempt;
  s.right = right;
  s.mistake = mistake;
  s.theoryHelp = theoryHelp;
  return s;
}

TEST(Skills, AStepJudgesTheSkillsItsMistakesName) {
  report::Session s;
  s.steps = {
      // Exercise 1: right at once credits both division skills.
      At(1, 1, 1, 1, true),
      // A wrong divisor, then the right one: only choosing it is a hint.
      At(1, 2, 1, 1, false, MistakeKind::NotADivisor),
      At(1, 2, 1, 2, true),
      // Right at once after F1: a hint for each skill, marked.
      At(1, 3, 1, 1, true, MistakeKind::None, true),
      // Exercise 4's moves: a sign forgotten and a number that stays, then sorted.
      At(4, 1, MoveStepNumber, 1, false, MistakeKind::ForgotSignChange),
      At(4, 1, MoveStepNumber, 2, false, MistakeKind::KeepNumberRight),
      At(4, 1, MoveStepNumber, 3, true),
      // Never found, with the summary kind that adds nothing of its own.
      At(4, 2, MoveStepNumber, 1, false, MistakeKind::ForgotSignChange),
      At(4, 2, MoveStepNumber, 2, false, MistakeKind::ForgotSignChange),
      At(4, 2, MoveStepNumber, 3, false, MistakeKind::TooManyWrongMoves),
      // The quiz: each question on its own, wrong after right.
      At(0, 1, 1, 1, true),
      At(0, 1, 2, 1, false, MistakeKind::QuizWrong),
  };
  const auto seen = report::Observations({&s});
  struct Want {
    Skill skill;
    Outcome outcome;
    bool theoryHelp;
    size_t step;
  };
  const Want want[] = {
      {Skill::ChooseDivisor, Outcome::Right, false, 0}, {Skill::DivideBothSides, Outcome::Right, false, 0},
      {Skill::ChooseDivisor, Outcome::Hint, false, 1},  {Skill::ChooseDivisor, Outcome::Hint, true, 3},
      {Skill::DivideBothSides, Outcome::Hint, true, 3}, {Skill::SortTerms, Outcome::Hint, false, 4},
      {Skill::SignChange, Outcome::Hint, false, 4},     {Skill::SignChange, Outcome::Wrong, false, 7},
      {Skill::Recognise, Outcome::Right, false, 10},    {Skill::Recognise, Outcome::Wrong, false, 11},
  };
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].skill, want[i].skill) << i;
    EXPECT_EQ(seen[i].outcome, want[i].outcome) << i;
    EXPECT_EQ(seen[i].theoryHelp, want[i].theoryHelp) << i;
    EXPECT_EQ(seen[i].step, &s.steps[want[i].step]) << i;
  }
}

TEST(Skills, LevelsAndWeeks) {
  using report::Level;
  const struct {
    double known;
    int opportunities;
    Level level;
    std::string_view text;
  } levels[] = {
      {0.95, 3, Level::Mastered, "beheerst"},
      {0.9499, 3, Level::Nearly, "bijna"},
      {0.70, 3, Level::Nearly, "bijna"},
      {0.6999, 3, Level::NotYet, "nog niet"},
      {0.99, 0, Level::NotPractised, "niet geoefend"},
  };
  for (const auto& l : levels) {
    EXPECT_EQ(report::LevelOf(l.known, l.opportunities), l.level) << l.known;
    EXPECT_EQ(report::LevelText(l.level), l.text);
  }
  const std::pair<std::string, std::string> weeks[] = {{"2026-12-23", "2026-W52"}, {"2027-01-01", "2026-W53"},
                                                       {"2027-01-04", "2027-W01"}, {"2024-12-30", "2025-W01"},
                                                       {"2021-01-03", "2020-W53"}, {"", ""}};
  for (const auto& [date, week] : weeks) EXPECT_EQ(report::IsoWeek(date), week) << date;
}

// Pupils drawn from known parameters: expectation-maximisation finds them
// back, and fits the outcomes better than the defaults do.
TEST(Skills, FittingFindsTheParametersThePupilsWereDrawnWith) {
  const report::BktParams truth{0.2, 0.15, 0.08, 0.25};
  std::mt19937 random(33);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<std::vector<report::Observation>> pupils(600);
  for (auto& seen : pupils) {
    bool known = uniform(random) < truth.prior;
    for (int t = 0; t < 25; ++t) {
      const bool right = known ? uniform(random) >= truth.slip : uniform(random) < truth.guess;
      seen.push_back({Skill::CombineTerms, right ? Outcome::Right : Outcome::Wrong});
      if (!known) known = uniform(random) < truth.learn;
    }
  }
  const size_t i = static_cast<size_t>(Skill::CombineTerms);
  const report::SkillParams fitted = report::FitSkills(pupils, report::DefaultSkillParams);
  EXPECT_NEAR(fitted[i].prior, truth.prior, 0.05);
  EXPECT_NEAR(fitted[i].learn, truth.learn, 0.04);
  EXPECT_NEAR(fitted[i].slip, truth.slip, 0.03);
  EXPECT_NEAR(fitted[i].guess, truth.guess, 0.04);
  // Skills without an observation keep their start.
  EXPECT_EQ(fitted[0].guess, report::DefaultSkillParams[0].guess);
  const auto before = report::Quality(pupils, report::DefaultSkillParams);
  const auto after = report::Quality(pupils, fitted);
  EXPECT_EQ(after[report::SkillCount].observations, 600 * 25);
  EXPECT_GT(after[i].logLikelihood, before[i].logLikelihood);
  EXPECT_GT(after[i].auc, 0.75);
}

TEST(Skills, AucCountsTiesAsHalf) {
  EXPECT_DOUBLE_EQ(report::Auc({{0.1, false}, {0.9, true}}), 1.0);
  EXPECT_DOUBLE_EQ(report::Auc({{0.9, false}, {0.1, true}}), 0.0);
  EXPECT_DOUBLE_EQ(report::Auc({{0.5, false}, {0.5, true}}), 0.5);
  EXPECT_DOUBLE_EQ(report::Auc({{0.2, false}, {0.5, false}, {0.5, true}, {0.8, true}}), 0.875);
  EXPECT_DOUBLE_EQ(report::Auc({{0.5, true}}), 0.5);
}

}  // namespace
