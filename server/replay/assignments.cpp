/*
 * Decides whether an assignment may be set, measures from a class's replayed sessions how far each
 * pupil is with it, and words the outcome in Dutch. ProgressOf adds a pupil's sessions up twice,
 * once in total and once up to the due date, and the difference tells late work from work in time.
 * Its rows go to ProgressText, StateText and AssignmentsTable. Days are compared as plain text,
 * which gives calendar order because they are written year first with a fixed width. Nothing is
 * kept between calls.
 */
#include "server/replay/assignments.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "exercises/exercises.h"

namespace klas {
namespace {

bool ParseDay(const std::string& ymd, std::tm* out) {
  // strptime alone would also take "2024-1-5", which would break the comparisons of days as text.
  if (ymd.size() != 10) return false;
  std::tm tm{};
  const char* end = strptime(ymd.c_str(), "%Y-%m-%d", &tm);
  if (!end || *end) return false;
  // No 31 February: the day must come back as it was given.
  std::tm check = tm;
  // timegm rolls an impossible day over: 2023-02-31 becomes 3 March, so the 31 does not come back.
  // The round trip also gives the weekday that DayText needs.
  const std::time_t t = timegm(&check);
  std::tm back{};
  gmtime_r(&t, &back);
  if (back.tm_mday != tm.tm_mday || back.tm_mon != tm.tm_mon) return false;
  *out = back;
  return true;
}

// The highest goal that can be set, by kind. For "score" the exercise number must already have
// been checked.
int MaxGoal(const Assignment& a) {
  if (a.kind == "times") return 100;
  if (a.kind == "score") return ExerciseOf(a.exercise).fullMarks;
  if (a.kind == "quiz") return QuizQuestionCount;
  return 15;  // Zakreken's levels
}

// What one session adds to the assignment's measure.
struct Measure {
  // A sum over the sessions for "times", the best single result for the other kinds.
  int reached = 0;
  bool started = false;
};

void Add(const Assignment& a, const report::Session& s, Measure* m) {
  if (a.kind == "times" || a.kind == "score") {
    const report::ExerciseTally& t = s.exercises[a.exercise];
    // A run without a finished series is a start too, though it adds nothing to the count.
    if (t.runs > 0 || !t.series.empty()) m->started = true;
    if (a.kind == "times") {
      for (const report::Series& series : t.series) m->reached += series.Finished() ? 1 : 0;
    } else {
      m->reached = std::max(m->reached, t.bestScore);
    }
  } else if (a.kind == "quiz") {
    for (const report::QuizRun& q : s.quizzes) {
      // A quiz that was opened but not answered is no start.
      if (q.answered > 0) m->started = true;
      m->reached = std::max(m->reached, q.right);
    }
  } else {
    for (const report::Game& g : s.games) {
      m->started = true;
      m->reached = std::max(m->reached, g.level);
    }
  }
}

}  // namespace

void CheckAssignment(const Assignment& a) {
  if (a.kind != "times" && a.kind != "score" && a.kind != "quiz" && a.kind != "level")
    throw Refusal(400, "Kies een oefening, de theorietoets of Zakreken.");
  // Checked before the goal, since MaxGoal looks the exercise up by this number.
  if ((a.kind == "times" || a.kind == "score") && (a.exercise < 1 || a.exercise > ExerciseCount))
    throw Refusal(400, "Een oefening is 1 tot " + std::to_string(ExerciseCount) + ".");
  if (a.goal < 1 || a.goal > MaxGoal(a)) throw Refusal(400, "Het doel is 1 tot " + std::to_string(MaxGoal(a)) + ".");
  std::tm from{}, due{};
  if (!ParseDay(a.due, &due)) throw Refusal(400, "De datum waarvoor het af moet is JJJJ-MM-DD.");
  if (!ParseDay(a.from, &from)) throw Refusal(400, "De begindatum is JJJJ-MM-DD.");
  // An assignment may begin and be due on the same day.
  if (a.from > a.due) throw Refusal(400, "De begindatum ligt na de datum waarvoor het af moet.");
}

std::string AssignmentText(const Assignment& a) {
  const std::string n = std::to_string(a.goal);
  if (a.kind == "times") return "oefening " + std::to_string(a.exercise) + ", " + n + " keer";
  if (a.kind == "score") return "oefening " + std::to_string(a.exercise) + ", score " + n;
  if (a.kind == "quiz") return "theorietoets, " + n + " goed";
  return "Zakreken tot niveau " + n;
}

std::string DayText(const std::string& ymd, const std::string& today) {
  static const char* const Days[] = {"zondag", "maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag"};
  static const char* const Months[] = {"januari", "februari", "maart",     "april",   "mei",      "juni",
                                       "juli",    "augustus", "september", "oktober", "november", "december"};
  std::tm tm{};
  // Text that is no valid day comes back as it was given.
  if (!ParseDay(ymd, &tm)) return ymd;
  std::string out = std::string(Days[tm.tm_wday]) + " " + std::to_string(tm.tm_mday) + " " + Months[tm.tm_mon];
  if (today.substr(0, 4) != ymd.substr(0, 4)) out += " " + ymd.substr(0, 4);
  return out;
}

std::string ProgressText(const Assignment& a, const AssignmentProgress& p) {
  const std::string of = " van " + std::to_string(a.goal);
  // Series done beyond the goal are not shown: 5 with a goal of 3 reads "3 van 3 gedaan". A best
  // score may exceed its goal in the text.
  if (a.kind == "times") return std::to_string(std::min(p.reached, a.goal)) + of + " gedaan";
  if (a.kind == "score") return "beste score " + std::to_string(p.reached) + of;
  if (a.kind == "quiz") return std::to_string(p.reached) + of + " goed";
  return "niveau " + std::to_string(p.reached) + of;
}

std::string StateText(const AssignmentProgress& p) {
  // Done comes first because late means two things: with done, the goal was reached after the due
  // date; without it, that date has passed.
  if (p.done) return p.late ? "klaar, te laat" : "klaar";
  if (p.late) return "te laat";
  return p.started ? "bezig" : "niet begonnen";
}

std::vector<AssignmentProgress> ProgressOf(const ClassReport& report, const std::vector<PupilInfo>& pupils,
                                           const std::vector<SessionInfo>& sessions, const Assignment& a,
                                           const std::string& today) {
  // A session's day: the journal's own (work done offline is dated when it
  // was done), else when the server saw it begin.
  std::map<std::string, std::string> begun;
  for (const SessionInfo& s : sessions) begun[s.id] = LocalText(s.startedMs, "%Y-%m-%d");
  std::vector<AssignmentProgress> out;
  for (const PupilInfo& p : pupils) {
    // An empty list of pupils means the assignment is for the whole class.
    if (!a.pupils.empty() && std::find(a.pupils.begin(), a.pupils.end(), p.id) == a.pupils.end()) continue;
    AssignmentProgress row;
    // The row points into the caller's pupils, so that vector must outlive the result and stay
    // unchanged.
    row.pupil = &p;
    Measure byDue, all;
    if (const report::Pupil* rp = report.PupilById(p.publicId)) {
      for (const report::Session* s : rp->sessions) {
        std::string day = s->date;
        if (day.empty()) {
          const auto it = begun.find(s->name);
          if (it != begun.end()) day = it->second;
        }
        // A session whose day is unknown is not held against the pupil: it counts in the total and
        // also as done in time.
        if (!day.empty() && day < a.from) continue;
        Add(a, *s, &all);
        if (day.empty() || day <= a.due) Add(a, *s, &byDue);
      }
    }
    row.reached = all.reached;
    row.started = all.started;
    row.done = all.reached >= a.goal;
    // With goal 3, two series before the due date and one after it give 3 in all but 2 in time:
    // done and late. An unfinished assignment is late from the day after the due date, not on the
    // day itself.
    row.late = row.done ? byDue.reached < a.goal : today > a.due;
    out.push_back(row);
  }
  return out;
}

report::Table AssignmentsTable(const ClassReport& report, const std::vector<PupilInfo>& pupils,
                               const std::vector<SessionInfo>& sessions, const std::vector<Assignment>& all,
                               const std::string& today) {
  report::Table t;
  t.title = "Opdrachten";
  t.header = {"Leerling", "Opdracht", "Vanaf", "Voor", "Voortgang", "Begonnen", "Klaar", "Te laat"};
  // Header, widths and the cells of each row go by position, so a new column needs a place in all
  // three.
  t.widths = {24, 28, 12, 12, 24, 10, 8, 8};
  const auto yes = [](bool b) { return report::Cell::Of(std::string(b ? "ja" : "nee")); };
  for (const Assignment& a : all) {
    for (const AssignmentProgress& p : ProgressOf(report, pupils, sessions, a, today)) {
      t.rows.push_back({report::Cell::Of(p.pupil->name), report::Cell::Of(AssignmentText(a)),
                        report::Cell::OfDate(a.from), report::Cell::OfDate(a.due), report::Cell::Of(ProgressText(a, p)),
                        yes(p.started), yes(p.done), yes(p.late)});
    }
  }
  return t;
}

}  // namespace klas
