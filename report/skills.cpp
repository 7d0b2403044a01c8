// Skills from judged steps, and Bayesian Knowledge Tracing over them.
#include "report/skills.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

// Gives one observation for each skill judged at each opportunity, in the order of the sessions
// and their steps. An opportunity never runs over into the next session. The observations point
// into the sessions, which must outlive them and stay unchanged.
std::vector<Observation> Observations(const std::vector<const Session*>& sessions) {
  std::vector<Observation> out;
  for (const Session* s : sessions) {
    const std::vector<Step>& steps = s->steps;
    size_t i = 0;
    while (i < steps.size()) {
      // One opportunity: the attempts at one step of one equation, up to the right one.
      size_t j = i + 1;
      // Quiz answers have exercise 0 and stand alone, even when the same question comes twice in a
      // row.
      if (steps[i].exercise != 0) {
        // Stops after a right attempt, so only the last step of i up to j can be right. Wrong,
        // wrong, right gives j = i + 3 and one opportunity.
        while (j < steps.size() && steps[j].exercise == steps[i].exercise && steps[j].equation == steps[i].equation &&
               steps[j].step == steps[i].step && !steps[j - 1].right) {
          ++j;
        }
      }
      const Step& first = steps[i];
      const SkillSet skills = StepSkills(first.exercise, first.step);
      if (skills != 0) {
        const bool found = steps[j - 1].right;
        SkillSet judged = skills;
        // Right at once but after theory help is a Hint, which MasteryOf counts as not right.
        Outcome outcome = first.theoryHelp ? Outcome::Hint : Outcome::Right;
        if (!first.right) {
          judged = 0;
          // Gathers the skills named by the mistakes of all wrong attempts, not just the first.
          // Summary mistakes name no single skill and are left out.
          for (size_t k = i; k < j; ++k) {
            const MistakeSkill& m = SkillOf(steps[k].mistake);
            if (!steps[k].right && steps[k].mistake != MistakeKind::None && !m.summary) judged |= Bit(m.skill);
          }
          // A mistake may name a skill this step does not practise; that one is not judged here.
          judged &= skills;
          if (judged == 0) judged = skills;  // wrong without a named gap: each of its skills
          // Wrong first and right later is a Hint, never right is Wrong. Both lower the estimate
          // alike in MasteryOf; the difference is kept for the trace.
          outcome = found ? Outcome::Hint : Outcome::Wrong;
        }
        for (size_t k = 0; k < SkillCount; ++k) {
          const auto skill = static_cast<Skill>(k);
          if (Has(judged, skill)) out.push_back({skill, outcome, first.theoryHelp, s, &first});
        }
      }
      i = j;
    }
  }
  return out;
}

double BktPosterior(double known, bool right, const BktParams& p) {
  const double ifKnown = known * (right ? 1 - p.slip : p.slip);
  const double ifNot = (1 - known) * (right ? p.guess : 1 - p.guess);
  // Both terms are 0 when the answer was impossible under the parameters, such as a wrong one with
  // known 1 and slip 0; the estimate then stays as it was instead of dividing by zero.
  return ifKnown + ifNot > 0 ? ifKnown / (ifKnown + ifNot) : known;
}

// First weighs the answer, then adds the chance of learning from this opportunity. With learn 0.1,
// a posterior of 0.82 becomes 0.82 + 0.18 * 0.1 = 0.84.
double BktUpdate(double known, bool right, const BktParams& p) {
  const double posterior = BktPosterior(known, right, p);
  return posterior + (1 - posterior) * p.learn;
}

// The chance of a right answer before it is seen: known 0.5, slip 0.1 and guess 0.2 give 0.45 +
// 0.10 = 0.55.
double BktPredict(double known, const BktParams& p) { return known * (1 - p.slip) + (1 - known) * p.guess; }

Level LevelOf(double known, int opportunities) {
  // Tested first, because without opportunities the value is only the prior and says nothing about
  // this pupil. Both thresholds below belong to the higher level.
  if (opportunities == 0) return Level::NotPractised;
  if (known >= MasteredFrom) return Level::Mastered;
  if (known >= NearlyFrom) return Level::Nearly;
  return Level::NotYet;
}

std::string_view LevelText(Level level) {
  switch (level) {
    case Level::Mastered:
      return "beheerst";
    case Level::Nearly:
      return "bijna";
    case Level::NotYet:
      return "nog niet";
    case Level::NotPractised:
      break;
  }
  return "niet geoefend";
}

Level PupilMastery::LevelOf(Skill s) const {
  const auto i = static_cast<size_t>(s);
  // The qualifier is needed: inside the member, plain LevelOf finds the member itself.
  return report::LevelOf(known[i], opportunities[i]);
}

// The practised skill with the lowest estimate, the first one on a tie. Returns SkillCount when
// nothing was practised, which callers must check before using it as an index.
size_t PupilMastery::Weakest() const {
  size_t weakest = SkillCount;
  for (size_t i = 0; i < SkillCount; ++i) {
    if (opportunities[i] > 0 && (weakest == SkillCount || known[i] < known[weakest])) weakest = i;
  }
  return weakest;
}

// Starts every skill at its prior and works through the observations in the order given, which
// matters since each update builds on the one before.
PupilMastery MasteryOf(const std::vector<Observation>& observations, const SkillParams& params) {
  PupilMastery m;
  for (size_t i = 0; i < SkillCount; ++i) m.known[i] = params[i].prior;
  m.trace.reserve(observations.size());
  for (const Observation& o : observations) {
    const auto i = static_cast<size_t>(o.skill);
    // Taken before the update, so that Quality can test the prediction against an answer it has
    // not used.
    const double predicted = BktPredict(m.known[i], params[i]);
    m.known[i] = BktUpdate(m.known[i], o.outcome == Outcome::Right, params[i]);
    ++m.opportunities[i];
    m.trace.push_back({o.skill, o.outcome, o.theoryHelp, predicted, m.known[i], o.session, o.step});
  }
  return m;
}

PupilMastery MasteryOf(const Pupil& pupil, const SkillParams& params) {
  return MasteryOf(Observations(pupil.sessions), params);
}

LiveSkills::LiveSkills() {
  for (size_t i = 0; i < SkillCount; ++i) known[i] = DefaultSkillParams[i].prior;
}

// Goes on from an earlier estimate instead of the priors; each later Update still uses the default
// parameters, not fitted ones.
LiveSkills::LiveSkills(const PupilMastery& before) : known(before.known), opportunities(before.opportunities) {}

void LiveSkills::Update(SkillSet skills, bool right) {
  for (size_t i = 0; i < SkillCount; ++i) {
    if (!Has(skills, static_cast<Skill>(i))) continue;
    known[i] = BktUpdate(known[i], right, DefaultSkillParams[i]);
    ++opportunities[i];
  }
}

// The live counterpart of Observations: it cannot wait for the last attempt, so it judges at each
// one. judged_ holds the skills already counted in this opportunity, which keeps each skill to one
// update however many attempts follow.
void LiveSkills::Judged(int exercise, int equation, int step, bool right, MistakeKind mistake) {
  const SkillSet skills = StepSkills(exercise, step);
  // The same opportunity goes on only after a wrong attempt at the same step. Exercise 0, the
  // quiz, always begins a new one.
  const bool same = open_ && exercise != 0 && exercise == exercise_ && equation == equation_ && step == step_;
  if (!same) {
    exercise_ = exercise, equation_ = equation, step_ = step;
    judged_ = 0;
    if (right) {
      // Right at the first attempt counts as right only without theory help. A right answer after
      // wrong ones updates nothing, as the opportunity was judged already.
      Update(skills, !theoryHelp_);
      judged_ = skills;
    }
  }
  if (!right) {
    const MistakeSkill& m = SkillOf(mistake);
    SkillSet named = mistake != MistakeKind::None && !m.summary ? SkillSet(Bit(m.skill) & skills) : SkillSet{0};
    // Only the first attempt falls back on all skills. A later one without a named gap adds
    // nothing.
    if (!same && named == 0) named = skills;  // wrong without a named gap: each of its skills
    // With judged_ 001 and named 011 only 010 is updated.
    Update(named & ~judged_, false);
    judged_ |= named;
  }
  theoryHelp_ = false;
  open_ = !right;
  // Ends as the lowest skill of this step that has had enough opportunities and is still under
  // LowAfter, or SkillCount when there is none. It is worked out anew at each judged step.
  lastLow = SkillCount;
  for (size_t i = 0; i < SkillCount; ++i) {
    if (Has(skills, static_cast<Skill>(i)) && opportunities[i] >= LowAfterOpportunities && known[i] < LowAfter &&
        (lastLow == SkillCount || known[i] < known[lastLow]))
      lastLow = i;
  }
}

size_t LiveSkills::Weakest() const {
  size_t weakest = SkillCount;
  for (size_t i = 0; i < SkillCount; ++i) {
    if (opportunities[i] > 0 && (weakest == SkillCount || known[i] < known[weakest])) weakest = i;
  }
  return weakest;
}

namespace {

// Days since 1970-01-01 in the Gregorian calendar. Years are counted from 1 March, so a leap day
// comes last and does not shift the months. 1970-01-01 becomes year 1969, day 306: 4 * 146097 +
// 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Division in C++ rounds toward zero; the -399 makes it round down for years before 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The way back from DaysFromCivil, but only as far as the year.
int YearOfDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days off before dividing by 365, so the last day of a leap year does not slip
  // into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the year before, so they get one back.
  return static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

// The ISO 8601 week, or an empty string when the text does not start with a date. 2027-01-01 is a
// Friday; the Thursday of its week is 2026-12-31, day 364 counted from 0, so 364 / 7 + 1 gives
// 2026-W53.
std::string IsoWeek(const std::string& date) {
  int y = 0, m = 0, d = 0;
  if (date.size() < 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return {};
  const int64_t days = DaysFromCivil(y, m, d);
  // The second modulo keeps the weekday at 0 to 6 for days before 1970, where % gives a negative
  // rest.
  const int64_t weekday = ((days + 3) % 7 + 7) % 7;  // Monday 0: 1970-01-01 was a Thursday
  // A week belongs to the year its Thursday falls in, so both the year and the week number are
  // taken from that day.
  const int64_t thursday = days - weekday + 3;
  const int year = YearOfDays(thursday);
  const int64_t week = (thursday - DaysFromCivil(year, 1, 1)) / 7 + 1;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-W%02d", year, static_cast<int>(week));
  return text;
}

// One entry for each run of trace points in the same week, holding the state at its end. Skills
// not practised that week carry over, and opportunities add up from the start. The trace must be
// in date order, or a week appears more than once.
std::vector<WeekMastery> MasteryByWeek(const PupilMastery& mastery) {
  std::vector<WeekMastery> weeks;
  WeekMastery now;
  bool started = false;
  // Marks a skill not practised yet. Its opportunities are still 0, so LevelOf never looks at the
  // -1.
  for (size_t i = 0; i < SkillCount; ++i) now.known[i] = -1;
  for (const SkillPoint& p : mastery.trace) {
    const std::string week = IsoWeek(p.session->date);
    // An undated session has an empty week, just like an entry not yet filled, so the flag and not
    // the text tells whether there is anything to store.
    if (started && week != now.week) weeks.push_back(now);
    started = true;
    now.week = week;
    const auto i = static_cast<size_t>(p.skill);
    now.known[i] = p.known;
    ++now.opportunities[i];
  }
  if (started) weeks.push_back(now);
  return weeks;
}

// The chance that a right answer was given a higher prediction than a wrong one, a tie counting
// half. For wrong 0.2, right 0.6, wrong 0.6 and right 0.9 the sum is 1.5 + 2 = 3.5, over 2 * 2
// pairs: 0.875.
double Auc(const std::vector<std::pair<double, bool>>& scored) {
  std::vector<std::pair<double, bool>> s = scored;
  std::sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double negativesBelow = 0, sum = 0, positives = 0;
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    double pos = 0, neg = 0;
    while (j < s.size() && s[j].first == s[i].first) (s[j++].second ? pos : neg) += 1;
    // Equal scores are taken as one group, so their order after sorting does not change the
    // result.
    sum += pos * (negativesBelow + neg / 2);
    positives += pos;
    negativesBelow += neg;
    i = j;
  }
  const double negatives = negativesBelow;
  // With only right or only wrong answers there are no pairs to compare; 0.5 is what guessing
  // would give.
  return positives == 0 || negatives == 0 ? 0.5 : sum / (positives * negatives);
}

std::array<FitQuality, SkillCount + 1> Quality(const std::vector<std::vector<Observation>>& pupils,
                                               const SkillParams& params) {
  // The extra last slot gathers the observations of all skills together.
  std::array<FitQuality, SkillCount + 1> q{};
  std::array<std::vector<std::pair<double, bool>>, SkillCount + 1> scored;
  std::array<double, SkillCount + 1> squares{};
  for (const auto& observations : pupils) {
    const PupilMastery m = MasteryOf(observations, params);
    for (const SkillPoint& p : m.trace) {
      const bool right = p.outcome == Outcome::Right;
      // Keeps the logarithm finite when a prediction is exactly 0 or 1.
      const double predicted = std::clamp(p.predicted, 1e-9, 1 - 1e-9);
      for (const size_t i : {static_cast<size_t>(p.skill), SkillCount}) {
        ++q[i].observations;
        q[i].logLikelihood += std::log(right ? predicted : 1 - predicted);
        squares[i] += (right - predicted) * (right - predicted);
        scored[i].push_back({predicted, right});
      }
    }
  }
  for (size_t i = 0; i <= SkillCount; ++i) {
    if (q[i].observations == 0) continue;
    // From a sum to a mean per observation, so that skills with few and with many steps can be
    // compared.
    q[i].logLikelihood /= q[i].observations;
    q[i].rmse = std::sqrt(squares[i] / q[i].observations);
    q[i].auc = Auc(scored[i]);
  }
  return q;
}

namespace {

// One EM step for one skill over every pupil's outcomes of it.
BktParams EmStep(const std::vector<std::vector<bool>>& sequences, const BktParams& p) {
  // Expected counts, added up over all pupils and turned into the new parameters at the end. State
  // 0 is not known, state 1 is known.
  double first = 0, sequencesSeen = 0, learnt = 0, unknownBefore = 0;
  double unknownRight = 0, unknown = 0, knownWrong = 0, known = 0;
  std::vector<std::array<double, 2>> alpha, beta;
  std::vector<double> scale;
  const auto emit = [&](int state, bool right) {
    return state == 1 ? (right ? 1 - p.slip : p.slip) : (right ? p.guess : 1 - p.guess);
  };
  for (const std::vector<bool>& o : sequences) {
    const size_t n = o.size();
    if (n == 0) continue;
    alpha.assign(n, {});
    beta.assign(n, {});
    scale.assign(n, 1);
    // Forward pass: the chance of each state given the answers so far. A known skill is never
    // forgotten, so state 0 is reached only from state 0.
    for (size_t t = 0; t < n; ++t) {
      double a0, a1;
      if (t == 0) {
        a0 = (1 - p.prior) * emit(0, o[0]);
        a1 = p.prior * emit(1, o[0]);
      } else {
        a0 = alpha[t - 1][0] * (1 - p.learn) * emit(0, o[t]);
        a1 = (alpha[t - 1][0] * p.learn + alpha[t - 1][1]) * emit(1, o[t]);
      }
      // Each pair is scaled to add up to 1, since the plain products would shrink to zero over a
      // long sequence. The tiny value stands in for an impossible answer, to avoid dividing by 0.
      scale[t] = a0 + a1 > 0 ? a0 + a1 : 1e-300;
      alpha[t] = {a0 / scale[t], a1 / scale[t]};
    }
    beta[n - 1] = {1, 1};
    // Backward pass from n - 2 down to 0; the test before the decrement keeps the unsigned counter
    // from wrapping, and n = 1 skips the loop. It divides by the forward pass's scales so both
    // stay in step.
    for (size_t t = n - 1; t-- > 0;) {
      const double next0 = emit(0, o[t + 1]) * beta[t + 1][0], next1 = emit(1, o[t + 1]) * beta[t + 1][1];
      beta[t] = {((1 - p.learn) * next0 + p.learn * next1) / scale[t + 1], next1 / scale[t + 1]};
    }
    ++sequencesSeen;
    for (size_t t = 0; t < n; ++t) {
      // Both passes together give the chance of each state at t in the light of the whole
      // sequence, later answers included.
      const double g0 = alpha[t][0] * beta[t][0], g1 = alpha[t][1] * beta[t][1];
      const double sum = g0 + g1 > 0 ? g0 + g1 : 1;
      const double u = g0 / sum, k = g1 / sum;
      if (t == 0) first += k;
      unknown += u;
      known += k;
      if (o[t]) unknownRight += u;
      if (!o[t]) knownWrong += k;
      // The last answer has no step after it, so it tells nothing about learning.
      if (t + 1 < n) {
        const double stay = alpha[t][0] * (1 - p.learn) * emit(0, o[t + 1]) * beta[t + 1][0];
        const double learn = alpha[t][0] * p.learn * emit(1, o[t + 1]) * beta[t + 1][1];
        const double kept = alpha[t][1] * emit(1, o[t + 1]) * beta[t + 1][1];
        // The scale is left out of all three terms, as it falls away in the divisions by their
        // sum.
        const double all = stay + learn + kept;
        if (all > 0) {
          learnt += learn / all;
          unknownBefore += (stay + learn) / all;
        }
      }
    }
  }
  // A parameter without any evidence keeps its old value.
  BktParams next = p;
  // At exactly 0 or 1 a parameter could not move in later rounds, so the ends are kept out of
  // reach.
  if (sequencesSeen > 0) next.prior = std::clamp(first / sequencesSeen, 0.01, 0.99);
  if (unknownBefore > 0) next.learn = std::clamp(learnt / unknownBefore, 0.001, 0.99);
  // With guess at most 0.5 and slip at most 0.45, knowing a skill always makes a right answer
  // likelier than not knowing it (0.55 or more); otherwise the two states could trade places.
  if (unknown > 0) next.guess = std::clamp(unknownRight / unknown, 0.001, 0.5);
  if (known > 0) next.slip = std::clamp(knownWrong / known, 0.001, 0.45);
  return next;
}

}  // namespace

// Fits each skill by itself, with one sequence of outcomes for each pupil who practised it. As in
// MasteryOf, a Hint counts as not right.
SkillParams FitSkills(const std::vector<std::vector<Observation>>& pupils, const SkillParams& start, int iterations) {
  SkillParams fitted = start;
  for (size_t s = 0; s < SkillCount; ++s) {
    std::vector<std::vector<bool>> sequences;
    for (const auto& observations : pupils) {
      std::vector<bool> o;
      for (const Observation& ob : observations) {
        if (static_cast<size_t>(ob.skill) == s) o.push_back(ob.outcome == Outcome::Right);
      }
      if (!o.empty()) sequences.push_back(std::move(o));
    }
    // A skill nobody practised keeps its starting parameters.
    if (sequences.empty()) continue;
    BktParams p = start[s];
    for (int i = 0; i < iterations; ++i) {
      const BktParams next = EmStep(sequences, p);
      const double moved = std::fabs(next.prior - p.prior) + std::fabs(next.learn - p.learn) +
                           std::fabs(next.slip - p.slip) + std::fabs(next.guess - p.guess);
      p = next;
      // The four parameters together have hardly moved, so further rounds would change nothing
      // visible.
      if (moved < 1e-7) break;
    }
    fitted[s] = p;
  }
  return fitted;
}

namespace {

// For display only: levels are judged on the unrounded value, so a cell can show the percentage of
// a threshold and still have the level below it.
int Percent(double p) { return static_cast<int>(std::lround(p * 100)); }

std::string Fixed(double v, int decimals = 2) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Width in glyphs: a name's UTF-8 continuation bytes take no column.
size_t Glyphs(const std::string& text) {
  size_t glyphs = 0;
  for (const char c : text) glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return glyphs;
}

// Pads by glyphs, where a printf width would count bytes and set names with accents too narrow.
// Longer text is not cut.
std::string Padded(std::string text, size_t width) {
  const size_t glyphs = Glyphs(text);
  if (glyphs < width) text.append(width - glyphs, ' ');
  return text;
}

std::vector<std::vector<Observation>> ObservationsOf(const std::vector<Pupil>& pupils) {
  std::vector<std::vector<Observation>> all;
  all.reserve(pupils.size());
  for (const Pupil& p : pupils) all.push_back(Observations(p.sessions));
  return all;
}

}  // namespace

Table SkillsTable(const std::vector<Pupil>& pupils, const SkillParams& params) {
  Table t;
  t.title = "Vaardigheden";
  t.header = {"leerling", "klas"};
  t.widths = {20, 10};
  // All percentages come first, then all levels; the two loops that fill each row must keep this
  // same order.
  for (const SkillWords& s : Skills) {
    t.header.push_back(std::string(s.dutch) + " (%)");
    t.widths.push_back(static_cast<int>(s.dutch.size()) + 5);
  }
  for (const SkillWords& s : Skills) {
    t.header.push_back(std::string(s.dutch) + ": niveau");
    t.widths.push_back(static_cast<int>(s.dutch.size()) + 9);
  }
  for (const Pupil& p : pupils) {
    const PupilMastery m = MasteryOf(p, params);
    std::vector<Cell> row = {Cell::Of(p.label), Cell::Of(p.className)};
    for (size_t i = 0; i < SkillCount; ++i) {
      // Left empty rather than showing the prior, which would look like a measured result.
      row.push_back(m.opportunities[i] == 0 ? Cell::Of(std::string()) : Cell::Of(Percent(m.known[i])));
    }
    for (size_t i = 0; i < SkillCount; ++i) {
      const Level level = m.LevelOf(static_cast<Skill>(i));
      row.push_back(Cell::Of(level == Level::NotPractised ? std::string() : std::string(LevelText(level))));
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

std::string TextSkills(const std::vector<Pupil>& pupils, const SkillParams& params) {
  // The length of the heading "leerling", the least this column can be.
  size_t nameWidth = 8;
  for (const Pupil& p : pupils) nameWidth = std::max(nameWidth, Glyphs(p.label));
  std::string text = "Vaardigheden (kans dat de leerling ze beheerst)\n" + Padded("leerling", nameWidth);
  // Seven columns per skill, the same as a cell below: two spaces, four for a number such as 0.84,
  // and its mark. The digit stands above the mark.
  for (size_t i = 0; i < SkillCount; ++i) text += "      " + std::to_string(i + 1);
  text += '\n';
  for (const Pupil& p : pupils) {
    const PupilMastery m = MasteryOf(p, params);
    text += Padded(p.label, nameWidth);
    for (size_t i = 0; i < SkillCount; ++i) {
      const Level level = m.LevelOf(static_cast<Skill>(i));
      const char mark = level == Level::Mastered ? '+' : level == Level::Nearly ? '~' : '-';
      text += level == Level::NotPractised ? "      ." : "  " + Fixed(m.known[i]) + mark;
    }
    text += '\n';
  }
  for (size_t i = 0; i < SkillCount; ++i) text += std::to_string(i + 1) + " " + std::string(Skills[i].dutch) + "\n";
  text += "+ beheerst (vanaf " + Fixed(MasteredFrom) + "), ~ bijna (vanaf " + Fixed(NearlyFrom) +
          "), - nog niet, . niet geoefend\n";
  return text;
}

// Scores the same observations twice, with the default and with the fitted parameters, and shows
// the two side by side.
std::string TextFit(const std::vector<Pupil>& pupils, const SkillParams& fitted) {
  const auto all = ObservationsOf(pupils);
  const auto before = Quality(all, DefaultSkillParams);
  const auto after = Quality(all, fitted);
  std::string text = "Parameters per vaardigheid, gepast op " + std::to_string(pupils.size()) +
                     " leerlingen (P(L0) P(T) P(S) P(G); per stap log-kans en AUC, standaard -> gepast)\n";
  // One round more than there are skills: the last is the line for all of them together, which has
  // no parameters of its own.
  for (size_t i = 0; i <= SkillCount; ++i) {
    if (after[i].observations == 0) continue;
    text += Padded(i < SkillCount ? std::string(Skills[i].dutch) : std::string("alle vaardigheden"), 22);
    text += Padded(std::to_string(after[i].observations) + " stappen", 14);
    if (i < SkillCount) {
      const BktParams& p = fitted[i];
      text += Fixed(p.prior) + " " + Fixed(p.learn) + " " + Fixed(p.slip) + " " + Fixed(p.guess) + "  ";
    } else {
      // As wide as the four parameters above: four times 4 characters, three spaces between and
      // two after.
      text += Padded("", 21);
    }
    text += "log-kans " + Fixed(before[i].logLikelihood, 3) + " -> " + Fixed(after[i].logLikelihood, 3) + ", AUC " +
            Fixed(before[i].auc) + " -> " + Fixed(after[i].auc) + ", RMSE " + Fixed(before[i].rmse, 3) + " -> " +
            Fixed(after[i].rmse, 3) + "\n";
  }
  if (after[SkillCount].observations == 0) text += "geen beoordeelde stappen om op te passen\n";
  return text;
}

// Like LevelText, but for a class attribute, where the space in "nog niet" would make two classes.
std::string_view LevelClass(Level level) {
  switch (level) {
    case Level::Mastered:
      return "beheerst";
    case Level::Nearly:
      return "bijna";
    case Level::NotYet:
      return "nog-niet";
    case Level::NotPractised:
      break;
  }
  return "niet-geoefend";
}

namespace {

// Without opportunities the cell shows no number at all, so whatever is passed as known is never
// seen.
std::string SkillCell(double known, int opportunities) {
  const Level level = LevelOf(known, opportunities);
  std::string cell = "<td class=\"" + std::string(LevelClass(level)) + "\"";
  if (level == Level::NotPractised) return cell + ">niet geoefend</td>";
  return cell + " data-kans=\"" + Fixed(known, 3) + "\">" + std::string(LevelText(level)) +
         "<br><span class=\"kans\">" + std::to_string(Percent(known)) + "%</span></td>";
}

std::string SkillHeads() {
  std::string out;
  for (const SkillWords& s : Skills) out += "<th scope=\"col\">" + std::string(s.dutch) + "</th>";
  return out;
}

}  // namespace

// The head of a row goes into the page as it is, so it must already be HTML with any special
// characters escaped.
std::string SkillsGridHtml(const std::vector<GridRow>& rows) {
  std::string out =
      "<div class=\"scroll breed\" role=\"region\" aria-labelledby=\"vaardigheden-titel\" tabindex=\"0\">"
      "<table class=\"vaardigheden\"><caption id=\"vaardigheden-titel\">Vaardigheden: per leerling de kans dat hij "
      "of zij de vaardigheid beheerst (beheerst vanaf " +
      std::to_string(Percent(MasteredFrom)) + "%, bijna vanaf " + std::to_string(Percent(NearlyFrom)) +
      "%)</caption><thead><tr><th scope=\"col\">Leerling</th>" + SkillHeads() + "</tr></thead><tbody>";
  for (const GridRow& row : rows) {
    out += "<tr><th scope=\"row\">" + row.head + "</th>";
    for (size_t i = 0; i < SkillCount; ++i) {
      // A row without mastery still gets a cell for every skill, so the columns stay in line.
      out += row.mastery ? SkillCell(row.mastery->known[i], row.mastery->opportunities[i]) : SkillCell(0, 0);
    }
    out += "</tr>";
  }
  return out + "</tbody></table></div>\n";
}

std::string SkillsWeeksHtml(const PupilMastery& mastery) {
  const std::vector<WeekMastery> weeks = MasteryByWeek(mastery);
  // Nothing practised gives no table at all, rather than an empty one.
  if (weeks.empty()) return {};
  std::string out =
      "<div class=\"scroll\"><table class=\"vaardigheden weken\"><caption>Vaardigheden per week (aan het eind "
      "van de week)</caption><thead><tr><th scope=\"col\">Week</th>" +
      SkillHeads() + "</tr></thead><tbody>";
  for (const WeekMastery& w : weeks) {
    // Sessions without a usable date have an empty week and are shown with a dash.
    out += "<tr><th scope=\"row\" class=\"datum\">" + (w.week.empty() ? std::string("&ndash;") : w.week) + "</th>";
    for (size_t i = 0; i < SkillCount; ++i) out += SkillCell(w.known[i], w.opportunities[i]);
    out += "</tr>";
  }
  return out + "</tbody></table></div>\n";
}

}  // namespace report
