// What a pupil masters: the skills this program teaches, which judged step
// exercises which skill, and Bayesian Knowledge Tracing over the pupil's
// whole history. Mastery is worked out from the replayed journals every
// time, so a new model or new parameters change the whole history at once;
// SkillModelVersion keys whatever caches it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exercises/mistakes.h"
#include "report/report.h"

namespace report {

// Raised whenever the skills, the mapping or the default parameters change.
constexpr int SkillModelVersion = 1;

enum class Skill : uint8_t {
  Recognise,        // the quiz: what a first-degree equation is and which steps keep it equal
  SortTerms,        // which term goes: x-terms to the left, numbers to the right, = stays
  BothSides,        // adding the same number or x-term to both sides
  ChooseDivisor,    // the number to divide by: the coefficient of x
  DivideBothSides,  // dividing both sides by that number (never by zero)
  SignChange,       // a term that crosses = changes its sign
  CombineTerms,     // adding like terms: the numbers, the x-terms
  ReadSolution,     // reading x off the equation that is left
};
constexpr size_t SkillCount = 8;

struct SkillWords {
  Skill skill;
  std::string_view word;   // as the skill is named in files
  std::string_view dutch;  // as the teacher reads it (a column's head)
};

inline constexpr std::array<SkillWords, SkillCount> Skills = {{
    {Skill::Recognise, "Recognise", "herkennen"},
    {Skill::SortTerms, "SortTerms", "termen ordenen"},
    {Skill::BothSides, "BothSides", "beide leden optellen"},
    {Skill::ChooseDivisor, "ChooseDivisor", "deler kiezen"},
    {Skill::DivideBothSides, "DivideBothSides", "beide leden delen"},
    {Skill::SignChange, "SignChange", "teken wisselen"},
    {Skill::CombineTerms, "CombineTerms", "termen optellen"},
    {Skill::ReadSolution, "ReadSolution", "oplossing aflezen"},
}};

constexpr bool SkillsInOrder() {
  for (size_t i = 0; i < Skills.size(); ++i) {
    if (static_cast<size_t>(Skills[i].skill) != i) return false;
  }
  return static_cast<size_t>(Skill::ReadSolution) + 1 == SkillCount;
}
static_assert(SkillsInOrder(), "Skills holds every skill, in the order of the skills");

using SkillSet = uint8_t;  // bit i: Skill i
static_assert(SkillCount <= 8 * sizeof(SkillSet));
constexpr SkillSet Bit(Skill s) { return static_cast<SkillSet>(1u << static_cast<unsigned>(s)); }
constexpr bool Has(SkillSet set, Skill s) { return (set & Bit(s)) != 0; }

// The skill each kind of mistake shows a gap in. A summary kind closes a
// step whose wrong attempts were each told already, and adds nothing.
struct MistakeSkill {
  MistakeKind kind;
  Skill skill;
  bool summary = false;
};

// In the order of the kinds; MistakeKind::None (a right step) stands first
// with a skill it never blames.
inline constexpr std::array<MistakeSkill, Mistakes.size()> MistakeSkills = {{
    {MistakeKind::None, Skill::Recognise, true},
    {MistakeKind::ZeroDivisor, Skill::DivideBothSides},
    {MistakeKind::NotADivisor, Skill::ChooseDivisor},
    {MistakeKind::OtherDivisor, Skill::ChooseDivisor},
    {MistakeKind::NumberStepHint, Skill::BothSides},
    {MistakeKind::RightNumberRemoved, Skill::SortTerms},
    {MistakeKind::XTermStepHint, Skill::BothSides},
    {MistakeKind::LeftXTermRemoved, Skill::SortTerms},
    {MistakeKind::SolutionWrong, Skill::ReadSolution},
    {MistakeKind::EqualsNotMovable, Skill::SortTerms},
    {MistakeKind::KeepNumberRight, Skill::SortTerms},
    {MistakeKind::KeepXTermLeft, Skill::SortTerms},
    {MistakeKind::ForgotSignChange, Skill::SignChange},
    {MistakeKind::SignChangeFailed, Skill::SignChange},
    {MistakeKind::TooManyWrongMoves, Skill::SortTerms, true},
    {MistakeKind::WrongNumberSum, Skill::CombineTerms},
    {MistakeKind::WrongXTermSum, Skill::CombineTerms},
    {MistakeKind::WrongSolution, Skill::ReadSolution},
    {MistakeKind::QuizWrong, Skill::Recognise},
}};

constexpr bool MistakeSkillsInKindOrder() {
  for (size_t i = 0; i < MistakeSkills.size(); ++i) {
    if (static_cast<size_t>(MistakeSkills[i].kind) != i) return false;
  }
  return MistakeSkills.size() == Mistakes.size();
}
// Mistakes holds every kind (mistakes.h checks that), so this is every kind too.
static_assert(MistakeSkillsInKindOrder(), "MistakeSkills names a skill for every mistake kind, in kind order");

constexpr const MistakeSkill& SkillOf(MistakeKind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < MistakeSkills.size() ? MistakeSkills[i] : MistakeSkills[0];
}

// The skills a judged step exercises (exercise 0: the quiz, whose steps are
// its questions). Empty for a step no exercise judges. The game's verdicts
// are left out: a red line judges a whole row built against the clock, and
// its events do not tell which operation went wrong.
constexpr SkillSet StepSkills(int exercise, int step) {
  if (exercise == 0) return step >= 1 && step <= QuizQuestionCount ? Bit(Skill::Recognise) : SkillSet{0};
  if (exercise == 1) return step == 1 ? SkillSet(Bit(Skill::ChooseDivisor) | Bit(Skill::DivideBothSides)) : SkillSet{0};
  if (exercise == 2 || exercise == 3) {
    switch (step) {
      case NumberStepNumber:
      case XTermStepNumber:
        return Bit(Skill::BothSides) | Bit(Skill::SortTerms);
      case DivisionStepNumber:
        return Bit(Skill::ChooseDivisor) | Bit(Skill::DivideBothSides);
      case SolutionStepNumber:
        return Bit(Skill::ReadSolution);
    }
    return 0;
  }
  if (exercise == 4) {
    switch (step) {
      case MoveStepNumber:
        return Bit(Skill::SortTerms) | Bit(Skill::SignChange);
      case NumberSumStepNumber:
      case XTermSumStepNumber:
        return Bit(Skill::CombineTerms);
      case SortedSolutionStepNumber:
        return Bit(Skill::ReadSolution);
    }
  }
  return 0;
}

// Every mistake a step can report blames a skill the step exercises.
constexpr bool MistakesBlameTheirSteps() {
  constexpr struct {
    int exercise, step;
    MistakeKind kinds[6];
  } steps[] = {
      {0, 1, {MistakeKind::QuizWrong}},
      {1, 1, {MistakeKind::ZeroDivisor, MistakeKind::NotADivisor, MistakeKind::OtherDivisor}},
      {2, NumberStepNumber, {MistakeKind::NumberStepHint, MistakeKind::RightNumberRemoved}},
      {2, XTermStepNumber, {MistakeKind::XTermStepHint, MistakeKind::LeftXTermRemoved}},
      {2, DivisionStepNumber, {MistakeKind::ZeroDivisor, MistakeKind::NotADivisor, MistakeKind::OtherDivisor}},
      {3, SolutionStepNumber, {MistakeKind::SolutionWrong}},
      {4,
       MoveStepNumber,
       {MistakeKind::EqualsNotMovable, MistakeKind::KeepNumberRight, MistakeKind::KeepXTermLeft,
        MistakeKind::ForgotSignChange, MistakeKind::SignChangeFailed, MistakeKind::TooManyWrongMoves}},
      {4, NumberSumStepNumber, {MistakeKind::WrongNumberSum}},
      {4, XTermSumStepNumber, {MistakeKind::WrongXTermSum}},
      {4, SortedSolutionStepNumber, {MistakeKind::WrongSolution}},
  };
  for (const auto& s : steps) {
    for (MistakeKind k : s.kinds) {
      if (k != MistakeKind::None && !Has(StepSkills(s.exercise, s.step), SkillOf(k).skill)) return false;
    }
  }
  return true;
}
static_assert(MistakesBlameTheirSteps(), "a step's mistakes blame one of the step's own skills");

// ---- Observations: what each step says of each of its skills ----

// Right at once, right after help (F1's theory, or the panel after a wrong
// attempt), or not found. Only Right counts as right for the estimate.
enum class Outcome : uint8_t { Right, Hint, Wrong };

struct Observation {
  Skill skill;
  Outcome outcome;
  bool theoryHelp = false;  // F1 was used before the first attempt
  const Session* session = nullptr;
  const Step* step = nullptr;  // the step's first attempt
};

// Every attempt at one step of one equation is one opportunity. Right at
// once: right for each of its skills. Otherwise each skill that a wrong
// attempt's mistake names gets Hint (found in the end) or Wrong; the step's
// other skills are not judged by it. F1 before the first attempt makes a
// step found at once a Hint for each of its skills.
std::vector<Observation> Observations(const std::vector<const Session*>& sessions);

// ---- Bayesian Knowledge Tracing ----

struct BktParams {
  double prior;  // P(L0): known before the first opportunity
  double learn;  // P(T): learnt at an opportunity
  double slip;   // P(S): wrong although known
  double guess;  // P(G): right although not known
};

// The defaults: a modest prior, a tenth learnt per opportunity, few slips;
// the guess is one in two for the quiz's two-choice questions, and low
// where a number is typed or a term chosen among several.
inline constexpr std::array<BktParams, SkillCount> DefaultSkillParams = {{
    {0.30, 0.10, 0.10, 0.50},  // Recognise
    {0.30, 0.15, 0.10, 0.20},  // SortTerms
    {0.30, 0.15, 0.10, 0.10},  // BothSides
    {0.30, 0.15, 0.10, 0.10},  // ChooseDivisor
    {0.30, 0.15, 0.10, 0.10},  // DivideBothSides
    {0.30, 0.15, 0.10, 0.20},  // SignChange
    {0.30, 0.15, 0.10, 0.10},  // CombineTerms
    {0.30, 0.15, 0.10, 0.10},  // ReadSolution
}};
using SkillParams = std::array<BktParams, SkillCount>;

// P(L | obs), then P(L) = P(L | obs) + (1 - P(L | obs)) * P(T).
double BktPosterior(double known, bool right, const BktParams& p);
double BktUpdate(double known, bool right, const BktParams& p);
// P(right at the next opportunity).
double BktPredict(double known, const BktParams& p);

// Levels as the teacher reads them.
constexpr double MasteredFrom = 0.95, NearlyFrom = 0.70;
enum class Level { NotPractised, NotYet, Nearly, Mastered };
Level LevelOf(double known, int opportunities);
std::string_view LevelText(Level level);  // "beheerst", "bijna", "nog niet", "niet geoefend"

struct SkillPoint {
  Skill skill;
  Outcome outcome;
  bool theoryHelp;
  double predicted;  // P(right) before the observation
  double known;      // P(L) after it
  const Session* session;
  const Step* step;
};

struct PupilMastery {
  std::array<double, SkillCount> known{};  // P(L) now
  std::array<int, SkillCount> opportunities{};
  std::vector<SkillPoint> trace;  // every observation, in order
  Level LevelOf(Skill s) const;
  // The skill practised that is least known now (SkillCount when none is).
  size_t Weakest() const;
};

PupilMastery MasteryOf(const Pupil& pupil, const SkillParams& params = DefaultSkillParams);
PupilMastery MasteryOf(const std::vector<Observation>& observations, const SkillParams& params = DefaultSkillParams);

// Per pupil, each skill at the end of each week ("YYYY-Www") that had an
// opportunity of it.
struct WeekMastery {
  std::string week;
  std::array<double, SkillCount> known{};
  std::array<int, SkillCount> opportunities{};  // up to the week's end
};
std::vector<WeekMastery> MasteryByWeek(const PupilMastery& mastery);
std::string IsoWeek(const std::string& date);  // "2026-12-23" -> "2026-W52"; "" for ""

// ---- As the events come: the live tile ----

// The same opportunities, blame and update as Observations and MasteryOf,
// one attempt at a time, from the priors or from what came before.
struct LiveSkills {
  std::array<double, SkillCount> known{};
  std::array<int, SkillCount> opportunities{};
  size_t lastLow = SkillCount;  // a skill of the last step still below LowAfter after LowAfterOpportunities

  LiveSkills();
  // Goes on from the pupil's mastery before this session.
  explicit LiveSkills(const PupilMastery& before);
  void TheoryHelp() { theoryHelp_ = true; }
  void Judged(int exercise, int equation, int step, bool right, MistakeKind mistake);
  size_t Weakest() const;  // SkillCount when none is practised

 private:
  void Update(SkillSet skills, bool right);
  int exercise_ = -1, equation_ = -1, step_ = -1;
  bool open_ = false, theoryHelp_ = false;
  SkillSet judged_ = 0;
};

// The help rule that goes by mastery: a skill of the step just judged that
// is still below LowAfter after at least LowAfterOpportunities.
constexpr double LowAfter = 0.30;
constexpr int LowAfterOpportunities = 3;

// ---- Fitting the parameters to a class ----

struct FitQuality {
  int observations = 0;
  double logLikelihood = 0;  // per observation
  double rmse = 0;           // of the predicted P(right)
  double auc = 0.5;          // of the predicted P(right) against the outcome
};
// How well params predict each observation from those before it (per skill,
// and at [SkillCount] all of them).
std::array<FitQuality, SkillCount + 1> Quality(const std::vector<std::vector<Observation>>& pupils,
                                               const SkillParams& params);
// Expectation-maximisation (Baum-Welch over the two states), from start;
// slip and guess are kept below one half so that known stays known.
SkillParams FitSkills(const std::vector<std::vector<Observation>>& pupils, const SkillParams& start,
                      int iterations = 200);

// The area under the ROC curve of scores against outcomes (ties half).
double Auc(const std::vector<std::pair<double, bool>>& scored);

// ---- Tables and text ----

// Pupil x skill, P(L) as a number and its level.
Table SkillsTable(const std::vector<Pupil>& pupils, const SkillParams& params = DefaultSkillParams);
std::string TextSkills(const std::vector<Pupil>& pupils, const SkillParams& params = DefaultSkillParams);
std::string TextFit(const std::vector<Pupil>& pupils, const SkillParams& fitted);

// ---- HTML: the grid and the weeks, the same for weeg --report and the server ----

// A row of the grid: its head (HTML, escaped already: a name or a link)
// and the pupil's mastery (nullptr: nothing practised yet).
struct GridRow {
  std::string head;
  const PupilMastery* mastery = nullptr;
};
// Pupils x skills, each cell the level in words and colour with the chance.
std::string SkillsGridHtml(const std::vector<GridRow>& rows);
// One pupil's skills at the end of each week.
std::string SkillsWeeksHtml(const PupilMastery& mastery);
// The levels' colours, each with its own border so that colour is not all
// that tells them apart; the server's style sheet has the same rules.
inline constexpr std::string_view SkillsCss =
    "table.vaardigheden td{min-width:6.5em}"
    "table.vaardigheden td.beheerst{background:#dff0d8;border-left:6px solid #2a7d2a}"
    "table.vaardigheden td.bijna{background:#fff4c2;border-left:6px dashed #8a6d00}"
    "table.vaardigheden td.nog-niet{background:#fde2d8;border-left:6px dotted #b3261e}"
    "table.vaardigheden td.niet-geoefend{color:#555}"
    "table.vaardigheden .kans{font-size:.85em;color:#333}";
// The CSS class of a level: "beheerst", "bijna", "nog-niet", "niet-geoefend".
std::string_view LevelClass(Level level);

}  // namespace report
