// Sessions grouped into pupils, and what is counted of them: steps right at
// once, progress over the sessions, the class's mistakes.
#include <algorithm>
#include <map>
#include <set>

#include "report/report.h"

namespace report {
namespace {

// The mistake kinds, tallied in the order of their words (so ties keep one order).
struct ByWord {
  bool operator()(MistakeKind a, MistakeKind b) const { return WordsOf(a).word < WordsOf(b).word; }
};

// The steps must come in the order they were made: neighbouring attempts at one step of one
// equation form a group, and a group counts once, by how it ended. Wrong, wrong, right gives steps
// 1 and afterHelp 1.
StepFigures FiguresOf(const std::vector<const Step*>& steps) {
  StepFigures f;
  std::map<MistakeKind, int, ByWord> mistakes;
  size_t i = 0;
  while (i < steps.size()) {
    size_t j = i;
    bool right = false;
    // A right attempt closes its group, so the same step done again starts a new one. Steps of
    // exercise 0 never group. With j == i every test holds, so a group has at least one step and
    // the outer loop moves on.
    while (j < steps.size() && steps[j]->exercise == steps[i]->exercise && steps[j]->equation == steps[i]->equation &&
           steps[j]->step == steps[i]->step && (j == i || !steps[j - 1]->right) &&
           (steps[i]->exercise != 0 || j == i)) {
      if (steps[j]->right) right = true;
      if (!steps[j]->right && steps[j]->mistake != MistakeKind::None) ++mistakes[steps[j]->mistake];
      ++j;
    }
    ++f.steps;
    if (right && j - i == 1)
      ++f.firstTime;
    else if (right)
      ++f.afterHelp;
    else
      ++f.wrong;
    i = j;
  }
  f.mistakes.assign(mistakes.begin(), mistakes.end());
  // The map handed the kinds over in word order; only a stable sort keeps that among equal counts.
  std::stable_sort(f.mistakes.begin(), f.mistakes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return f;
}

void AddSteps(const Session& s, int exercise, std::vector<const Step*>* out) {
  for (const Step& step : s.steps) {
    if (step.exercise == exercise) out->push_back(&step);
  }
}

bool EarlierSession(const Session* a, const Session* b) {
  if (a->date != b->date) return a->date < b->date;
  if (a->startTimeOfDayMs != b->startTimeOfDayMs) return a->startTimeOfDayMs < b->startTimeOfDayMs;
  return a->name < b->name;
}

// "Leerling 2" before "Leerling 10": runs of digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // The digits stay text, so a long run cannot overflow. Without leading zeros the longer
      // number is the larger: "2" against "10" is settled by 1 < 2 digits, "12" against "15" by
      // the text.
      std::string_view x(a.data() + i, ei - i), y(b.data() + j, ej - j);
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = ei;
      j = ej;
    } else {
      // Compared unsigned, so bytes from 0x80 up sort after ASCII where char is signed too.
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  // One of them ran out, and the one with less left comes first. "a7" and "a07" both end here with
  // nothing left and count as equal.
  return a.size() - i < b.size() - j;
}

const QuizRun* BestQuiz(const Session& s) {
  const QuizRun* best = nullptr;
  for (const QuizRun& q : s.quizzes) {
    if (best == nullptr || q.right > best->right || (q.right == best->right && q.answered > best->answered)) best = &q;
  }
  return best;
}

}  // namespace

std::string MistakeText(MistakeKind kind) { return std::string(WordsOf(kind).dutch); }

std::string StepName(int exercise, int step) {
  // The leading :: reaches the global function; without it this one would call itself.
  const std::string_view name = ::StepName(exercise, step);
  return name.empty() ? std::to_string(step) : std::string(name);
}

StepFigures Figures(const Session& session, int exercise) {
  std::vector<const Step*> steps;
  AddSteps(session, exercise, &steps);
  return FiguresOf(steps);
}

// Session by session: a step broken off at the end of one is not the
// first of the next.
StepFigures Figures(const std::vector<const Session*>& sessions, int exercise) {
  StepFigures all;
  std::map<MistakeKind, int, ByWord> mistakes;
  for (const Session* s : sessions) {
    const StepFigures f = Figures(*s, exercise);
    all.steps += f.steps;
    all.firstTime += f.firstTime;
    all.afterHelp += f.afterHelp;
    all.wrong += f.wrong;
    for (const auto& [kind, n] : f.mistakes) mistakes[kind] += n;
  }
  all.mistakes.assign(mistakes.begin(), mistakes.end());
  std::stable_sort(all.mistakes.begin(), all.mistakes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return all;
}

// The pupils point into sessions, so that vector must outlive them and not change.
std::vector<Pupil> GroupPupils(const std::vector<Session>& sessions) {
  std::vector<Pupil> pupils;
  std::map<std::string, size_t> index;
  for (const Session& s : sessions) {
    // An id and a name never meet as keys: a pupil without id never joins one with.
    const std::string key = s.pupilId.empty() ? "n" + s.pupil : "i" + s.pupilId;
    // Holds positions rather than pointers, because pupils moves its elements as it grows. The
    // size taken here is the place the new pupil is about to get.
    auto [it, added] = index.try_emplace(key, pupils.size());
    if (added) {
      pupils.emplace_back();
      pupils.back().id = s.pupilId;
      pupils.back().name = s.pupil;
    }
    Pupil& p = pupils[it->second];
    if (p.name.empty()) p.name = s.pupil;
    if (!s.className.empty()) p.className = s.className;
    p.sessions.push_back(&s);
  }
  std::map<std::string, int> sameName;
  for (Pupil& p : pupils) {
    p.label = p.name.empty() ? "(zonder naam)" : p.name;
    ++sameName[p.label];
    std::sort(p.sessions.begin(), p.sessions.end(), EarlierSession);
    for (const Session* s : p.sessions) {
      if (s->date.empty()) continue;
      if (p.firstDate.empty()) p.firstDate = s->date;
      p.lastDate = s->date;
    }
  }
  for (Pupil& p : pupils) {
    // A second pass, since the counts are complete only after the first. Two pupils named Anna,
    // one with id 12, become "Anna (id 12)" and "Anna (zonder id)".
    if (sameName[p.label] > 1) p.label += p.id.empty() ? " (zonder id)" : " (id " + p.id + ")";
  }
  std::stable_sort(pupils.begin(), pupils.end(),
                   [](const Pupil& a, const Pupil& b) { return NaturalLess(a.label, b.label); });
  return pupils;
}

// Rounds to the nearest whole number, halves up, in integers: 1 of 8 is (200 + 8) / 16 = 13. A
// whole of zero or less gives -1.
int Percent(int part, int whole) { return whole <= 0 ? -1 : (200 * part + whole) / (2 * whole); }

// A finished series beats an unfinished one whatever the scores; among unfinished ones more
// equations done wins, and then the score. A tie keeps the earliest. Null when there is no series.
const Series* BestSeries(const std::vector<const Session*>& sessions, int exercise) {
  const Series* best = nullptr;
  const auto better = [](const Series& a, const Series& b) {
    if (a.Finished() != b.Finished()) return a.Finished();
    if (!a.Finished() && a.done != b.done) return a.done > b.done;
    return a.score > b.score;
  };
  for (const Session* s : sessions) {
    for (const Series& series : s->exercises[exercise].series) {
      if (best == nullptr || better(series, *best)) best = &series;
    }
  }
  return best;
}

std::string UnfinishedText(int done, int of) {
  return "niet afgemaakt (" + std::to_string(done) + " van " + std::to_string(of) + ")";
}

// Rows run by exercise, the quiz last, and within one in the order of pupil.sessions, which
// GroupPupils sorted by date; ProgressSvg joins its points in that order.
std::vector<ProgressRow> ProgressRows(const Pupil& pupil) {
  std::vector<ProgressRow> rows;
  for (const int ex : {1, 2, 3, 4, 0}) {
    for (const Session* s : pupil.sessions) {
      ProgressRow row;
      row.session = s;
      row.date = s->date;
      row.exercise = ex;
      if (ex == 0) {
        const QuizRun* best = BestQuiz(*s);
        if (best == nullptr) continue;
        // Out of the questions that run answered: a quiz left halfway is
        // no score out of nine.
        row.score = best->right;
        row.fullMarks = best->answered;
        row.done = best->answered;
        row.of = QuizQuestionCount;
        // The score is the best run's, but the steps count all runs of the session: runs of 4 and
        // 7 right out of 9 give score 7 and firstTime 11 of 18 steps.
        for (const QuizRun& q : s->quizzes) {
          row.steps += q.answered;
          row.firstTime += q.right;
        }
      } else {
        if (s->exercises[ex].runs == 0) continue;
        const StepFigures f = Figures(*s, ex);
        row.score = s->exercises[ex].bestScore;
        row.fullMarks = ExerciseOf(ex).fullMarks;
        // Score, done and of then describe the same series; bestScore stays only for a session
        // that has runs but no series.
        if (const Series* series = BestSeries({s}, ex)) {
          row.score = series->score;
          row.done = series->done;
          row.of = series->equations;
        }
        row.steps = f.steps;
        row.firstTime = f.firstTime;
      }
      rows.push_back(row);
    }
  }
  return rows;
}

std::string ClassMistake::Line() const {
  return std::to_string(pupils) + (pupils == 1 ? " leerling: " : " leerlingen: ") + text;
}

std::vector<ClassMistake> ClassMistakes(const std::vector<Pupil>& pupils) {
  std::vector<ClassMistake> out;
  for (const int ex : {1, 2, 3, 4, 0}) {
    // The quiz's one kind says little; its questions say more.
    const auto key = [ex](const Step& step) { return std::pair(step.mistake, ex == 0 ? step.step : 0); };
    std::map<std::pair<MistakeKind, int>, ClassMistake> kinds;
    std::map<std::pair<MistakeKind, int>, std::set<size_t>> who;
    for (size_t p = 0; p < pupils.size(); ++p) {
      for (const Session* s : pupils[p].sessions) {
        for (const Step& step : s->steps) {
          if (step.exercise != ex || step.right || step.mistake == MistakeKind::None) continue;
          ClassMistake& m = kinds[key(step)];
          if (m.times++ == 0) {
            m.exercise = ex;
            m.kind = step.mistake;
            m.question = ex == 0 ? step.step : 0;
            m.text = ex == 0 ? "vraag " + std::to_string(step.step) + " fout beantwoord" : MistakeText(step.mistake);
          }
          // The example is the first such mistake, given up once for the first that has a picture.
          if (m.example == nullptr || (m.example->picture.empty() && !step.picture.empty())) {
            m.example = &step;
            m.exampleSession = s;
          }
          // A set, so a pupil counts once however often the mistake came back: five times by one
          // and once by another is pupils 2, times 6.
          who[key(step)].insert(p);
        }
      }
    }
    const size_t first = out.size();
    for (auto& [k, m] : kinds) {
      m.pupils = static_cast<int>(who[k].size());
      out.push_back(m);
    }
    // Only this exercise's part is sorted, which keeps the exercises together as MistakesHtml
    // needs. Mistakes of more pupils come first, then the more frequent.
    std::stable_sort(out.begin() + static_cast<long>(first), out.end(), [](const auto& a, const auto& b) {
      if (a.pupils != b.pupils) return a.pupils > b.pupils;
      if (a.times != b.times) return a.times > b.times;
      return WordsOf(a.kind).word != WordsOf(b.kind).word ? WordsOf(a.kind).word < WordsOf(b.kind).word
                                                          : a.question < b.question;
    });
  }
  return out;
}

}  // namespace report
