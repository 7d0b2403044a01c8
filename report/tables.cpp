// The report's tables, one data shape for the spreadsheet and the CSV.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "report/format.h"
#include "report/skills.h"

namespace report {
namespace {

// Accepts an optional minus and one to nine digits, nothing else. "-12" passes; "", "-", "+5",
// "007", "-0" and "3x" do not.
bool PlainInteger(std::string_view s) {
  const size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
  // The nine-digit ceiling keeps std::stoi in Typed from overflowing a 32-bit int: 999999999 still
  // fits, while a longer number stays text exactly as typed.
  if (s.size() == digits || s.size() > digits + 9) return false;
  // Leading zeros and "-0" are typed text, not a number a spreadsheet would keep.
  if (s[digits] == '0' && (s.size() > digits + 1 || digits == 1)) return false;
  for (size_t i = digits; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// What a pupil typed: a number where it is one.
Cell Typed(const std::string& typed) { return PlainInteger(typed) ? Cell::Of(std::stoi(typed)) : Cell::Of(typed); }

// Any negative value means "nothing to show", and callers pass -1 for it. Zero is a real result
// and is written as 0, so this suits only figures that cannot be negative themselves.
Cell NumberOrBlank(int value) { return value < 0 ? Cell::Of(std::string()) : Cell::Of(value); }

// "ja", "niet afgemaakt (2 van 5)", or blank for a series never begun.
Cell Finished(const Series* series) {
  if (series == nullptr) return Cell::Of(std::string());
  return Cell::Of(series->Finished() ? std::string("ja") : UnfinishedText(series->done, series->equations));
}

Cell DateCell(const std::string& date) { return date.empty() ? Cell::Of(std::string()) : Cell::OfDate(date); }

// Excel and LibreOffice take a cell for a formula when, after any leading
// blanks, it starts with '=' or '@', or with '+' or '-' and is no plain
// number ("-3" stays a number; "-3x + 4 = 2x" would be a formula).
bool ReadAsFormula(std::string_view s) {
  const size_t start = s.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = s.substr(start);
  if (rest[0] == '=' || rest[0] == '@') return true;
  if (rest[0] != '+' && rest[0] != '-') return false;
  if (rest.size() == 1) return false;
  // Looks past the sign for anything that is not a digit. "-3" has none and stays a number, "-3x"
  // has the x, and "-3,5" counts as a formula too because of its comma.
  return rest.find_first_not_of("0123456789", 1) != std::string_view::npos;
}

}  // namespace

// Numbers return early, so a negative number never gets the apostrophe meant for text. The
// apostrophe goes in before the quoting, so it ends up inside the quotes: the text =a;b becomes
// "'=a;b".
std::string CsvField(const Cell& cell) {
  if (cell.kind == Cell::Kind::Number) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", cell.number);
    return text;
  }
  std::string value = cell.text;
  // Built by appending: GCC 12 misreads an insert at the front as an overlap (-Wrestrict).
  if (cell.kind == Cell::Kind::Text && ReadAsFormula(value)) value = std::string(1, '\'').append(value);
  // A space at either end also forces quotes, since some readers trim unquoted fields.
  const bool blankAtEdge = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  if (value.find_first_of(";,\"\r\n") == std::string::npos && !blankAtEdge) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    // A quote inside a quoted field is written twice, as CSV readers expect.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Csv(const Table& table) {
  // The UTF-8 byte order mark lets Excel read accented letters correctly; it must be the very
  // first bytes of the output.
  std::string out = "\xEF\xBB\xBF";
  // Shared by the header, which holds strings, and the rows, which hold cells; field turns either
  // into escaped text. Every row ends in CRLF, the last one too.
  const auto row = [&out](const auto& cells, const auto& field) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ';';
      out += field(cells[i]);
    }
    out += "\r\n";
  };
  row(table.header, [](const std::string& h) { return CsvField(Cell::Of(h)); });
  for (const std::vector<Cell>& cells : table.rows) row(cells, [](const Cell& c) { return CsvField(c); });
  return out;
}

Table OverviewTable(const std::vector<Pupil>& pupils) {
  Table t{"Overzicht", {"leerling", "id", "klas", "sessies", "eerste sessie", "laatste sessie"}, {}, {}};
  for (int ex = 1; ex <= ExerciseCount; ++ex) {
    t.header.push_back(ExerciseName(ex) + " score");
    t.header.push_back(ExerciseName(ex) + " % meteen goed");
    t.header.push_back(ExerciseName(ex) + " afgemaakt");
  }
  for (const std::string& h : {ExerciseName(0) + " goed", ExerciseName(0) + " beantwoord",
                               std::string("Zakreken score"), std::string("Zakreken niveau")}) {
    t.header.push_back(h);
  }
  // Widths cover just the six leading columns, so widths may be shorter than header; DropColumn
  // allows for that.
  t.widths = {24, 10, 8, 8, 13, 13};
  for (const Pupil& p : pupils) {
    std::vector<Cell> row = {Cell::Of(p.name),      Cell::Of(p.id),
                             Cell::Of(p.className), Cell::Of(static_cast<int>(p.sessions.size())),
                             DateCell(p.firstDate), DateCell(p.lastDate)};
    for (int ex = 1; ex <= 4; ++ex) {
      const Series* best = BestSeries(p.sessions, ex);
      // Without a series the cell is blank, which keeps "never begun" apart from a score of 0.
      row.push_back(NumberOrBlank(best ? best->score : -1));
      row.push_back(NumberOrBlank(best ? Figures(p.sessions, ex).PercentFirstTime() : -1));
      row.push_back(Finished(best));
    }
    int quizRight = -1, quizAnswered = -1, gameScore = -1, gameLevel = -1;
    for (const Session* s : p.sessions) {
      for (const QuizRun& q : s->quizzes) {
        // The run with most right answers wins, and on a tie the one with more answered: 3 of 4
        // followed by 3 of 5 gives 3 and 5. Both figures always come from the same run.
        if (q.right > quizRight || (q.right == quizRight && q.answered > quizAnswered)) {
          quizRight = q.right;
          quizAnswered = q.answered;
        }
      }
      for (const Game& g : s->games) {
        // Score and level are maximised separately, so they may come from different games.
        gameScore = std::max(gameScore, g.score);
        gameLevel = std::max(gameLevel, g.level);
      }
    }
    for (const int v : {quizRight, quizAnswered, gameScore, gameLevel}) row.push_back(NumberOrBlank(v));
    t.rows.push_back(std::move(row));
  }
  return t;
}

Table ProgressTable(const std::vector<Pupil>& pupils) {
  Table t{"Voortgang",
          {"leerling", "id", "oefening", "datum", "sessie", "score", "van", "afgemaakt", "stappen", "meteen goed",
           "% meteen goed"},
          {},
          {24, 10, 14, 12, 34, 7, 7, 24, 9, 12, 14}};
  for (const Pupil& p : pupils) {
    for (const ProgressRow& r : ProgressRows(p)) {
      t.rows.push_back({Cell::Of(p.name), Cell::Of(p.id), Cell::Of(ExerciseName(r.exercise)), DateCell(r.date),
                        Cell::Of(r.session->name), Cell::Of(r.score), Cell::Of(r.fullMarks),
                        Cell::Of(r.Finished() ? std::string("ja") : UnfinishedText(r.done, r.of)), Cell::Of(r.steps),
                        Cell::Of(r.firstTime), NumberOrBlank(r.PercentFirstTime())});
    }
  }
  return t;
}

Table MistakesTable(const std::vector<ClassMistake>& mistakes) {
  Table t{"Fouten", {"oefening", "fout", "leerlingen", "keer"}, {}, {14, 48, 11, 7}};
  for (const ClassMistake& m : mistakes) {
    t.rows.push_back({Cell::Of(ExerciseName(m.exercise)), Cell::Of(m.text), Cell::Of(m.pupils), Cell::Of(m.times)});
  }
  return t;
}

// Mastery is joined to the steps by address: the pupils' traces must point into this very sessions
// vector. With a copy of the sessions no lookup would match and every skill column would be blank.
Table StepsTable(const std::vector<Session>& sessions, const std::vector<Pupil>& pupils) {
  Table t{"Stappen",
          {"sessie", "leerling", "id", "datum", "tijd", "oefening", "vergelijking", "stap", "poging", "getypt",
           "oordeel", "fout"},
          {},
          {34, 24, 10, 12, 9, 9, 22, 18, 7, 8, 8, 44}};
  // Each skill's mastery after the step, on the row of its first attempt.
  std::map<const Step*, std::array<int, SkillCount>> known;
  for (const Pupil& p : pupils) {
    // Looping over the member directly keeps the temporary PupilMastery alive for the whole loop.
    for (const SkillPoint& point : MasteryOf(p).trace) {
      // A step that exercises several skills can have several points. The first one creates the
      // entry with every skill at -1, and later ones fill in their own skill only.
      auto [at, added] = known.try_emplace(point.step);
      if (added) at->second.fill(-1);
      // Rounded to whole percents, so 0.946 shows as 95 although it is still below MasteredFrom.
      at->second[static_cast<size_t>(point.skill)] = static_cast<int>(std::lround(point.known * 100));
    }
  }
  for (const SkillWords& skill : Skills) {
    // The suffix takes four characters and the width adds five, leaving one spare: "deler kiezen"
    // has 12, so its column gets 17.
    t.header.push_back(std::string(skill.dutch) + " (%)");
    t.widths.push_back(static_cast<int>(skill.dutch.size()) + 5);
  }
  for (const Session& s : sessions) {
    for (const Step& step : s.steps) {
      t.rows.push_back(
          {Cell::Of(s.name), Cell::Of(s.pupil), Cell::Of(s.pupilId), DateCell(s.date),
           Cell::Of(Clock(s.startTimeOfDayMs + step.atMs) + (s.utcOffset.empty() ? "" : " " + s.utcOffset)),
           step.exercise == 0 ? Cell::Of(std::string("toets")) : Cell::Of(step.exercise), Cell::Of(step.equationText),
           Cell::Of(StepName(step.exercise, step.step)), Cell::Of(step.attempt), Typed(step.typed),
           Cell::Of(std::string(step.right ? "goed" : "fout")),
           Cell::Of(step.right ? std::string() : MistakeText(step.mistake))});
      // Later attempts at a step have no entry, so all their skill cells are blank; on a first
      // attempt the skills that were not judged are.
      const auto at = known.find(&step);
      for (size_t i = 0; i < SkillCount; ++i) {
        t.rows.back().push_back(NumberOrBlank(at == known.end() ? -1 : at->second[i]));
      }
    }
  }
  return t;
}

std::vector<Table> AllTables(const std::vector<Session>& sessions, const std::vector<Pupil>& pupils,
                             const std::vector<ClassMistake>& mistakes) {
  return {OverviewTable(pupils), ProgressTable(pupils), MistakesTable(mistakes), StepsTable(sessions, pupils),
          SkillsTable(pupils)};
}

// Removes the first column with this name from header, widths and rows alike; an unknown name
// changes nothing.
void DropColumn(Table& table, std::string_view name) {
  const auto at = std::find(table.header.begin(), table.header.end(), name);
  if (at == table.header.end()) return;
  // The index is taken before the erase, which invalidates the iterator.
  const size_t i = static_cast<size_t>(at - table.header.begin());
  table.header.erase(at);
  if (i < table.widths.size()) table.widths.erase(table.widths.begin() + static_cast<std::ptrdiff_t>(i));
  for (auto& row : table.rows) {
    if (i < row.size()) row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace report
