// Sessions grouped into pupils, and what is counted of them: steps right at
// once, progress over the sessions, the class's mistakes.
#include <algorithm>
#include <map>
#include <set>

#include "report/report.h"

namespace report {
namespace {

// The mistake kinds as the panels show them, in the teacher's words.
const std::map<std::string, std::string, std::less<>> MistakeTexts = {
    {"ZeroDivisor", "gedeeld door nul"},
    {"NotADivisor", "gedeeld door een getal dat geen deler is"},
    {"OtherDivisor", "gedeeld door een andere deler"},
    {"NumberStepHint", "verkeerd getal bij beide leden opgeteld"},
    {"RightNumberRemoved", "het getal rechts weggewerkt in plaats van links"},
    {"XTermStepHint", "verkeerde x-term bij beide leden opgeteld"},
    {"LeftXTermRemoved", "de x-term links weggewerkt in plaats van rechts"},
    {"SolutionWrong", "verkeerde oplossing"},
    {"EqualsNotMovable", "het isgelijkteken gekozen"},
    {"KeepNumberRight", "een getal rechts gekozen (dat blijft staan)"},
    {"KeepXTermLeft", "een x-term links gekozen (die blijft staan)"},
    {"ForgotSignChange", "teken niet veranderd bij het oversteken"},
    {"SignChangeFailed", "teken ook na twee keer niet veranderd"},
    {"TooManyWrongMoves", "te veel verkeerde zetten"},
    {"WrongNumberSum", "getallen verkeerd opgeteld"},
    {"WrongXTermSum", "x-termen verkeerd opgeteld"},
    {"WrongSolution", "verkeerde oplossing"},
    {"QuizWrong", "fout antwoord"},
};

StepFigures FiguresOf(const std::vector<const Step*>& steps) {
  StepFigures f;
  std::map<std::string, int> mistakes;
  size_t i = 0;
  while (i < steps.size()) {
    size_t j = i;
    bool right = false;
    while (j < steps.size() && steps[j]->exercise == steps[i]->exercise && steps[j]->equation == steps[i]->equation &&
           steps[j]->step == steps[i]->step && (j == i || !steps[j - 1]->right) &&
           (steps[i]->exercise != 0 || j == i)) {
      if (steps[j]->right) right = true;
      if (!steps[j]->right && !steps[j]->mistake.empty()) ++mistakes[steps[j]->mistake];
      ++j;
    }
    ++f.steps;
    if (right && j - i == 1) ++f.firstTime;
    else if (right) ++f.afterHelp;
    else ++f.wrong;
    i = j;
  }
  f.mistakes.assign(mistakes.begin(), mistakes.end());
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

const QuizRun* BestQuiz(const Session& s) {
  const QuizRun* best = nullptr;
  for (const QuizRun& q : s.quizzes) {
    if (best == nullptr || q.right > best->right || (q.right == best->right && q.answered > best->answered)) best = &q;
  }
  return best;
}

}  // namespace

std::string MistakeText(std::string_view kind) {
  const auto it = MistakeTexts.find(kind);
  return it == MistakeTexts.end() ? std::string(kind) : it->second;
}

std::string StepName(int exercise, int step) {
  static const char* const Steps23[] = {"", "getal wegwerken", "x-term wegwerken", "delen", "oplossing"};
  static const char* const Steps4[] = {"", "termen verplaatsen", "getallen optellen", "x-termen optellen",
                                       "oplossing"};
  if (exercise == 0) return "antwoord";
  if (step < 1 || step > 4) return std::to_string(step);
  if (exercise == 1) return "delen";
  return exercise == 4 ? Steps4[step] : Steps23[step];
}

StepFigures Figures(const Session& session, int exercise) {
  std::vector<const Step*> steps;
  AddSteps(session, exercise, &steps);
  return FiguresOf(steps);
}

StepFigures Figures(const std::vector<const Session*>& sessions, int exercise) {
  std::vector<const Step*> steps;
  for (const Session* s : sessions) AddSteps(*s, exercise, &steps);
  return FiguresOf(steps);
}

std::vector<Pupil> GroupPupils(const std::vector<Session>& sessions) {
  std::vector<Pupil> pupils;
  std::map<std::string, size_t> index;
  for (const Session& s : sessions) {
    // An id and a name never meet as keys: a pupil without id never joins one with.
    const std::string key = s.pupilId.empty() ? "n" + s.pupil : "i" + s.pupilId;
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
  }
  for (Pupil& p : pupils) {
    if (sameName[p.label] > 1) p.label += p.id.empty() ? " (zonder id)" : " (id " + p.id + ")";
  }
  std::stable_sort(pupils.begin(), pupils.end(), [](const Pupil& a, const Pupil& b) { return a.label < b.label; });
  return pupils;
}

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
        for (const QuizRun& q : s->quizzes) {
          row.steps += q.answered;
          row.firstTime += q.right;
        }
      } else {
        if (s->exercises[ex].runs == 0) continue;
        const StepFigures f = Figures(*s, ex);
        row.score = s->exercises[ex].bestScore;
        row.fullMarks = FullMarks[ex];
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
    std::map<std::string, ClassMistake> kinds;
    std::map<std::string, std::set<size_t>> who;
    for (size_t p = 0; p < pupils.size(); ++p) {
      for (const Session* s : pupils[p].sessions) {
        for (const Step& step : s->steps) {
          if (step.exercise != ex || step.right) continue;
          // The quiz's one kind says little; its questions say more.
          const std::string key = ex == 0 ? "QuizWrong:" + std::to_string(step.step) : step.mistake;
          if (key.empty()) continue;
          ClassMistake& m = kinds[key];
          if (m.times++ == 0) {
            m.exercise = ex;
            m.kind = key;
            m.text = ex == 0 ? "vraag " + std::to_string(step.step) + " fout beantwoord" : MistakeText(key);
          }
          if (m.example == nullptr || (m.example->picture.empty() && !step.picture.empty())) {
            m.example = &step;
            m.exampleSession = s;
          }
          who[key].insert(p);
        }
      }
    }
    const size_t first = out.size();
    for (auto& [key, m] : kinds) {
      m.pupils = static_cast<int>(who[key].size());
      out.push_back(m);
    }
    std::stable_sort(out.begin() + static_cast<long>(first), out.end(), [](const auto& a, const auto& b) {
      return a.pupils != b.pupils ? a.pupils > b.pupils : a.times > b.times;
    });
  }
  return out;
}

}  // namespace report
