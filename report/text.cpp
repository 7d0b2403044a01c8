// The report as Dutch text: a summary per session, the view over time per
// pupil, the class's mistakes.
#include <cstdio>

#include "report/format.h"

namespace report {

// The remainder by a day wraps a time past midnight: 90,061,000 ms is 90,061 s, which is 3,661 s
// into the day, so "01:01:01".
std::string Clock(int64_t timeOfDayMs) {
  const int64_t s = (timeOfDayMs / 1000) % (24 * 3600);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

// Rounds down and shows two units at most: 59,999 ms is "59 s", and 3,725,000 ms is "1 uur 2 min",
// its last 5 seconds dropped.
std::string Duration(int64_t ms) {
  const int64_t s = ms / 1000;
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " uur " + std::to_string(s / 60 % 60) + " min";
}

// From the exercises' table; a number it lacks (a journal from elsewhere)
// as the number.
std::string ExerciseName(int exercise) {
  // 0 passes as well as 1 to ExerciseCount: a quiz's progress rows carry exercise 0 and get their
  // name here too.
  if (exercise < 0 || exercise > ExerciseCount) return "oefening " + std::to_string(exercise);
  return std::string(ExerciseOf(exercise).name);
}
std::string ExerciseTitle(int exercise) {
  if (exercise < 0 || exercise > ExerciseCount) return "Oefening " + std::to_string(exercise);
  return std::string(ExerciseOf(exercise).title);
}

std::string GameLine(const Game& g) {
  std::string line = "niveau " + std::to_string(g.level) + ", score " + std::to_string(g.score);
  // Only a place from 1 up is printed, so 0 stands for no place in the list.
  if (g.place > 0) line += ", plaats " + std::to_string(g.place) + " in de scorelijst";
  if (g.redLines > 0) line += ", " + std::to_string(g.redLines) + (g.redLines == 1 ? " rode lijn" : " rode lijnen");
  return line;
}

std::string PupilName(const Session& s) { return s.pupil.empty() ? "(zonder naam)" : s.pupil; }

std::string Started(const Session& s) {
  return (s.date.empty() ? "" : s.date + " ") + Clock(s.startTimeOfDayMs) +
         (s.utcOffset.empty() ? "" : " " + s.utcOffset);
}

// The score is out of the questions answered, not out of all; fewer than QuizQuestionCount of them
// marks the run as unfinished.
std::string QuizScore(int right, int answered) {
  return std::to_string(right) + " van " + std::to_string(answered) + " goed" +
         (answered < QuizQuestionCount ? " (niet afgemaakt)" : "");
}

std::string RowScore(const ProgressRow& r) {
  // In a quiz row score holds the right answers and fullMarks the number answered, so both go to
  // QuizScore as they are.
  if (r.exercise == 0) return QuizScore(r.score, r.fullMarks);
  return std::to_string(r.score) + " van " + std::to_string(r.fullMarks) +
         (r.Finished() ? "" : ", " + UnfinishedText(r.done, r.of));
}

std::string TextSummary(const Session& s) {
  std::string out = "Sessie " + s.name + "\n";
  out += "  Leerling: " + PupilName(s) + "\n";
  out += "  Begonnen: " + Started(s) + ", duur " + Duration(s.durationMs) + "\n";
  if (!s.note.empty()) out += "  Let op: " + s.note + "\n";
  // Set by an exercise with runs, a quiz or a game; if it is still false at the end, the summary
  // says that nothing was done.
  bool any = false;
  for (int ex = 1; ex <= 4; ++ex) {
    const ExerciseTally& t = s.exercises[ex];
    if (t.runs == 0) continue;
    any = true;
    const StepFigures f = Figures(s, ex);
    out += "  " + ExerciseTitle(ex) + ": " + std::to_string(t.equations) +
           (t.equations == 1 ? " vergelijking" : " vergelijkingen") + " in " + Duration(t.spentMs) + "; " +
           std::to_string(f.steps) + (f.steps == 1 ? " stap" : " stappen") + ": " + std::to_string(f.firstTime) +
           " meteen goed, " + std::to_string(f.afterHelp) + " goed na hulp, " + std::to_string(f.wrong) + " fout\n";
    if (!f.mistakes.empty()) {
      out += "    Meeste fouten: ";
      // Takes the first three as they come, so the order in which Figures gives the mistakes
      // decides which are shown.
      for (size_t i = 0; i < f.mistakes.size() && i < 3; ++i) {
        if (i > 0) out += ", ";
        out += MistakeText(f.mistakes[i].first) + " (" + std::to_string(f.mistakes[i].second) + "x)";
      }
      out += "\n";
    }
    // The search covers this session alone; when it gives null, the tally's own score is printed,
    // without a remark about being unfinished.
    const Series* shown = BestSeries({&s}, ex);
    out += "    Score: " + std::to_string(shown ? shown->score : t.score) + " van " +
           std::to_string(ExerciseOf(ex).fullMarks) +
           (shown && !shown->Finished() ? ", " + UnfinishedText(shown->done, shown->equations) : "") + "\n";
  }
  if (!s.quizzes.empty()) {
    any = true;
    int answered = 0, right = 0;
    const QuizRun* best = &s.quizzes.front();
    for (const QuizRun& q : s.quizzes) {
      answered += q.answered;
      right += q.right;
      // Most right answers wins, then most answered: 7 right of 10 replaces 7 right of 8. On a
      // full tie the earlier run stays.
      if (q.right > best->right || (q.right == best->right && q.answered > best->answered)) best = &q;
    }
    out += "  Theorietoets: " + std::to_string(right) + " van " + std::to_string(answered) + " vragen goed beantwoord";
    if (s.quizzes.size() > 1) {
      out += " (" + std::to_string(s.quizzes.size()) +
             " keer gemaakt, beste: " + QuizScore(best->right, best->answered) + ")";
    } else if (!best->Finished()) {
      out += " (niet afgemaakt)";
    }
    out += "\n";
  }
  for (size_t i = 0; i < s.games.size(); ++i) {
    any = true;
    out += "  Zakreken, spel " + std::to_string(i + 1) + ": " + GameLine(s.games[i]) + "\n";
  }
  if (!any) out += "  Geen oefening, toets of spel gedaan.\n";
  return out;
}

std::string TextProgress(const std::vector<Pupil>& pupils) {
  std::string out;
  for (const Pupil& p : pupils) {
    const std::vector<ProgressRow> rows = ProgressRows(p);
    // A pupil without rows gets no label, so a name never stands above nothing.
    if (rows.empty()) continue;
    out += "  " + p.label + "\n";
    for (const ProgressRow& r : rows) {
      out += "    " + ExerciseName(r.exercise) + ", " + (r.date.empty() ? std::string("zonder datum") : r.date) + ": ";
      if (r.exercise == 0) {
        out += RowScore(r) + "\n";
        continue;
      }
      out += "score " + RowScore(r);
      // Without steps there is nothing to take a percentage of, so that part is left out.
      if (r.steps > 0) out += ", " + std::to_string(r.PercentFirstTime()) + "% meteen goed";
      out += "\n";
    }
  }
  // The heading is added last, so that without any rows the result stays empty instead of a bare
  // heading.
  return out.empty() ? out : "Voortgang per leerling\n" + out;
}

std::string TextClassMistakes(const std::vector<ClassMistake>& mistakes) {
  std::string out;
  int exercise = -1;
  for (const ClassMistake& m : mistakes) {
    // A title is printed at each change of exercise, so the mistakes must arrive grouped by
    // exercise or a title would come back.
    if (m.exercise != exercise) {
      exercise = m.exercise;
      out += "  " + ExerciseTitle(exercise) + "\n";
    }
    out += "    " + m.Line() + " (" + std::to_string(m.times) + "x)\n";
  }
  return out.empty() ? out : "Fouten van de klas\n" + out;
}

}  // namespace report
