// How well mastery is recovered from journals of simulated pupils whose
// true skills are known: they type into the real program headless, their
// journals are replayed as any class's, and the estimate is held against
// the truth. Prints the correlation per skill, the AUC of predicting each
// step against "% right so far", the help rules' precision and recall,
// and the CPU time of mastery for 30 pupils x 200 sessions once replayed.
//   mastery_bench [pupils [folder]]   (at least 200, default 240; the journals
//   also written into folder, for weeg --report folder --fit-skills)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/journal/journal.h"
#include "report/live.h"
#include "report/report.h"
#include "report/skills.h"
#include "tests/sim_pupils.h"

namespace {

using report::Skill;
using report::SkillCount;

struct SimPupil {
  std::string name;
  std::vector<report::Session> sessions;
  sim::Truth truthAtEnd;
};

// The kinds: a pupil who never changes a sign, one who learns division
// after five tries, one who guesses, and pupils drawn at random.
sim::Truth TruthOf(int i, std::mt19937& random) {
  std::uniform_real_distribution<double> u(0, 1);
  sim::Truth t;
  // Each skill known from the start, learnt slowly, or never (in these
  // sessions): so that the truth at the end differs from pupil to pupil.
  for (size_t s = 0; s < SkillCount; ++s) {
    t.known[s] = u(random) < 0.35;
    t.neverLearns[s] = !t.known[s] && u(random) < 0.5;
    t.learn[s] = 0.02 + 0.1 * u(random);
  }
  t.slip = 0.03 + 0.1 * u(random);
  t.guess = 0.05 + 0.15 * u(random);
  switch (i % 8) {
    case 0:  // never changes a sign
      t.known.fill(true);
      t.known[static_cast<size_t>(Skill::SignChange)] = false;
      t.neverLearns[static_cast<size_t>(Skill::SignChange)] = true;
      break;
    case 1:  // learns division after five tries
      t.known.fill(true);
      for (const Skill s : {Skill::ChooseDivisor, Skill::DivideBothSides}) {
        t.known[static_cast<size_t>(s)] = false;
        t.learnAfter[static_cast<size_t>(s)] = 5;
      }
      break;
    case 2:  // guesses
      t.guesser = true;
      t.known.fill(false);
      for (bool& n : t.neverLearns) n = true;
      break;
    default:
      break;
  }
  return t;
}

report::Session Replayed(const std::string& text, const std::string& name) {
  journal::Journal j;
  std::string error;
  if (!journal::ParseJournal(text, &j, &error)) std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  return report::ReplayJournal(WeegMain, j, {name, name.substr(0, name.find('-')), {}, {}}, false);
}

double Correlation(const std::vector<std::pair<double, double>>& xy) {
  double n = static_cast<double>(xy.size()), sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (const auto& [x, y] : xy) {
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double cov = sxy / n - sx / n * sy / n, vx = sxx / n - sx * sx / n / n, vy = syy / n - sy * sy / n / n;
  return vx <= 0 || vy <= 0 ? NAN : cov / std::sqrt(vx * vy);
}

struct Tally {
  int flagged = 0, due = 0, both = 0;
  void Add(bool flag, bool isDue) {
    flagged += flag;
    due += isDue;
    both += flag && isDue;
  }
  std::string Text() const {
    char t[96];
    std::snprintf(t, sizeof t, "precision %.2f, recall %.2f (%d flagged, %d due)", flagged ? 1.0 * both / flagged : 0,
                  due ? 1.0 * both / due : 0, flagged, due);
    return t;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = std::max(200, argc > 1 ? std::atoi(argv[1]) : 240);
  const std::string folder = argc > 2 ? argv[2] : "";  // the journals are written there too
  std::mt19937 random(2027);
  std::vector<SimPupil> pupils;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    sim::Pupil pupil(TruthOf(i, random), static_cast<uint32_t>(1000 + i));
    SimPupil p;
    p.name = "Leerling " + std::to_string(i + 1);
    for (int day = 0; day < 4; ++day) {
      const std::string date = "2027-01-" + std::to_string(11 + day);
      const std::string text =
          sim::Session(pupil, p.name, date, (9 + day) * 3600000LL + i * 1000,
                       day % 2 ? std::vector<int>{4, 3, 2, 1, 0} : std::vector<int>{0, 1, 2, 3, 4});
      const std::string name = "p" + std::to_string(i) + "-" + std::to_string(day);
      if (!folder.empty()) {
        std::ofstream(folder + "/" + name + ".weeglog", std::ios::binary) << text;
      }
      p.sessions.push_back(Replayed(text, name));
    }
    p.truthAtEnd = pupil.truth();
    pupils.push_back(std::move(p));
  }
  const double simSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // Recovery: P(L) at the end against what the pupil truly knew then.
  std::array<std::vector<std::pair<double, double>>, SkillCount> byskill, noGuessers;
  std::vector<std::pair<double, bool>> bkt, baseline;
  Tally fixedRule, masteryRule, eitherRule;
  int steps = 0;
  for (const SimPupil& p : pupils) {
    std::vector<const report::Session*> sessions;
    for (const report::Session& s : p.sessions) sessions.push_back(&s);
    const report::PupilMastery m = report::MasteryOf(report::Observations(sessions));
    for (size_t s = 0; s < SkillCount; ++s) {
      if (m.opportunities[s] == 0) continue;
      byskill[s].push_back({m.known[s], p.truthAtEnd.known[s] ? 1.0 : 0.0});
      if (!p.truthAtEnd.guesser) noGuessers[s].push_back(byskill[s].back());
    }
    int right = 0, seen = 0;
    for (const report::SkillPoint& point : m.trace) {
      const bool r = point.outcome == report::Outcome::Right;
      bkt.push_back({point.predicted, r});
      baseline.push_back({seen ? 1.0 * right / seen : 0.5, r});
      ++seen;
      right += r;
    }
    // The help rules at each judged step, as the live tile applies them: the fixed one (three wrong in a row) against
    // the one by mastery (a skill of the step below 0.3 after three tries). Help is due when the step went wrong for a
    // skill the pupil truly lacks (at the end of its sessions, so a gap that was learnt away does not count).
    for (size_t k = 0; k < p.sessions.size(); ++k) {
      const report::Session& s = p.sessions[k];
      // As the server seeds a tile: from the pupil's sessions before this one.
      report::LiveTile tile;
      tile.skills =
          report::LiveSkills(report::MasteryOf(report::Observations({sessions.begin(), sessions.begin() + k})));
      int exercise = -1, equation = -1;
      for (const report::Step& step : s.steps) {
        if (step.exercise != exercise) {
          exercise = step.exercise;
          equation = -1;
          report::LiveEvent start;
          start.kind = LearningEventKind::ExerciseStarted;
          start.exercise = exercise;
          if (exercise != 0) tile.Apply(start);
        }
        if (step.exercise != 0 && step.equation != equation) {
          equation = step.equation;
          report::LiveEvent posed;
          posed.kind = LearningEventKind::EquationStarted;
          posed.exercise = exercise;
          tile.Apply(posed);
        }
        report::LiveEvent e;
        e.kind = step.exercise == 0 ? LearningEventKind::QuizAnswered : LearningEventKind::StepJudged;
        e.exercise = step.exercise;
        e.step = step.step;
        e.right = step.right;
        e.mistake = step.mistake;
        tile.Apply(e);
        const report::MistakeSkill& blamed = report::SkillOf(step.mistake);
        const bool due =
            !step.right && step.mistake != MistakeKind::None && !p.truthAtEnd.known[static_cast<size_t>(blamed.skill)];
        const bool fixed = report::NeedsHelp(tile, 0), bySkill = report::NeedsHelpBySkill(tile);
        fixedRule.Add(fixed, due);
        masteryRule.Add(bySkill, due);
        eitherRule.Add(fixed || bySkill, due);
        ++steps;
      }
    }
  }
  std::printf(
      "%d simulated pupils, 4 sessions each (the quiz and the four exercises), %d judged steps; made and replayed in "
      "%.1f s\n",
      count, steps, simSeconds);
  std::printf("Correlation of P(L) at the end with the true state, per skill:\n");
  for (size_t s = 0; s < SkillCount; ++s) {
    if (byskill[s].empty()) continue;
    std::printf("  %-22s %.2f  (%zu pupils; %.2f without the guessers)\n", std::string(report::Skills[s].dutch).c_str(),
                Correlation(byskill[s]), byskill[s].size(), Correlation(noGuessers[s]));
  }
  std::printf("AUC of the next step's verdict: knowledge tracing %.3f, \"%% right so far\" %.3f\n", report::Auc(bkt),
              report::Auc(baseline));
  std::printf("Help rules at each judged step:\n  3 wrong in a row:          %s\n", fixedRule.Text().c_str());
  std::printf("  a skill stays \"nog niet\": %s\n", masteryRule.Text().c_str());
  std::printf("  either:                    %s\n", eitherRule.Text().c_str());

  // Cost: mastery for 30 pupils x 200 sessions, the sessions replayed already.
  std::vector<report::Session> many;
  for (int i = 0; i < 30; ++i) {
    for (int k = 0; k < 200; ++k) {
      report::Session s = pupils[i].sessions[k % 4];
      s.pupil = pupils[i].name;
      s.pupilId = std::to_string(i);
      s.name = "c" + std::to_string(i) + "-" + std::to_string(k);
      many.push_back(std::move(s));
    }
  }
  const std::vector<report::Pupil> grouped = report::GroupPupils(many);
  const int rounds = 20;
  const auto t0 = std::clock();
  double sink = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const report::Pupil& p : grouped) sink += report::MasteryOf(p).known[0];
  }
  const double ms = 1000.0 * (std::clock() - t0) / CLOCKS_PER_SEC / rounds;
  std::printf(
      "Mastery of %zu pupils x 200 sessions (%zu steps), replayed: %.2f ms CPU%s\n", grouped.size(),
      [&] {
        size_t n = 0;
        for (const auto& s : many) n += s.steps.size();
        return n;
      }(),
      ms, sink < 0 ? "" : "");
  return 0;
}
