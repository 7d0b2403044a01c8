// The teacher's report as a library: parsed journals in (with what a class
// server knows of their pupils), replayed headless with the program itself;
// out come records (sessions, pupils, progress rows, the class's mistakes)
// and, from those, text, tables for CSV and xlsx, HTML and SVG. `weeg
// --report` and the class server's dashboard call the same functions.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exercises/exercises.h"
#include "exercises/mistakes.h"
#include "platform/host/host.h"
#include "platform/host/journal/journal.h"
#include "platform/host/options.h"

namespace report {

// ---- Sessions: what one journal's replay judged ----

struct Step {
  int64_t atMs = 0;  // virtual ms since the session's start
  int exercise = 0;  // 1-4; 0 the quiz
  int equation = 0;  // the how-manieth equation of its exercise in the session (the quiz: its run)
  std::string equationText;
  int step = 0, attempt = 0;  // the quiz: question and 1
  std::string typed;
  bool right = false;
  MistakeKind mistake = MistakeKind::None;  // the quiz's wrong answers: QuizWrong
  bool theoryHelp = false;                  // F1 showed the theory since the attempt before
  int bar = 0, score = 0;
  std::string picture;  // wrong steps, when pictures were asked: the screen the pupil saw, as PNG
  // Until the picture is made: the video memory and cursor it is made from.
  std::vector<uint8_t> screen;
  host::CursorState cursor;
};

// One series of an exercise's equations, from its start to "Nog een keer"
// or to the Esc that left it.
struct Series {
  int equations = 0, done = 0, score = 0;  // done: solved, or their answer shown
  bool Finished() const { return done >= equations; }
};

struct ExerciseTally {
  int runs = 0, equations = 0;
  int64_t spentMs = 0, startedMs = -1, lastMs = 0;
  int score = 0, bestScore = 0;
  std::vector<Series> series;
};

// "niet afgemaakt (2 van 5)": a series left with Esc after 2 of its 5 equations.
std::string UnfinishedText(int done, int of);
// Rounded half up; -1 for nothing of nothing.
int Percent(int part, int whole);

struct QuizRun {
  int answered = 0, right = 0;
  bool Finished() const;  // all questions answered
};

struct Game {
  int level = 0, score = 0, place = -1, redLines = 0;
};

struct Session {
  std::string name;                       // the journal's file name, or the server's label for it
  std::string pupil, pupilId, className;  // may be empty
  std::string date;                       // "YYYY-MM-DD" of the start, may be empty
  std::string utcOffset;                  // "+01:00" of the journal's clock, when its date line says
  int64_t startTimeOfDayMs = 0, durationMs = 0;
  bool ended = false;
  std::string note;  // what the teacher should know about the journal
  std::vector<Step> steps;
  ExerciseTally exercises[5];  // [1]-[4]; [0] unused
  std::vector<QuizRun> quizzes;
  std::vector<Game> games;
};

// The series to show for an exercise: the best finished one, else the
// unfinished one that went furthest; nullptr when none was begun.
const Series* BestSeries(const std::vector<const Session*>& sessions, int exercise);

// The quiz's questions and the exercises' full marks are the exercises'
// table's (exercises/exercises.h).
using ::QuizQuestionCount;

// What the caller knows beside the journal's lines; a field given here wins
// over the journal's own (a class server's records over a typed name).
struct JournalSource {
  std::string name;
  std::string pupil, pupilId, className;
};

// Replays the journal headless with program (weeg's main) and gathers what it
// judged. pictures: keep the screen of every wrong step for MakePictures.
// A journal that leaves its replay early is reported as far as it went, with
// a note. One replay at a time in a process: the program keeps its state in
// globals.
Session ReplayJournal(int (*program)(), const journal::Journal& journal, const JournalSource& source, bool pictures);

// Renders the kept screens of wrong steps into PNGs (720x400, the VGA
// picture), on as many threads as there are cores.
void MakePictures(std::vector<Session>& sessions);
// One step's picture: its PNG, made from its kept screen if need be (a
// server can keep the screens and draw only the examples it shows); empty
// when the screen was not kept.
std::string PictureOf(const Step& step);

// ---- Pupils and figures ----

struct Pupil {
  std::string id, name, className;       // id: the journal's pupil id, empty when it had none
  std::string label;                     // the name as shown; names two pupils share get their id
  std::string firstDate, lastDate;       // of the sessions that have one ("" when none has)
  std::vector<const Session*> sessions;  // by date
};

// Sessions grouped into pupils: by pupil id where the journal has one, else
// by name, so two pupils of one name with their own ids stay two. In order
// of the label ("Leerling 2" before "Leerling 10"); the sessions must
// outlive the result.
std::vector<Pupil> GroupPupils(const std::vector<Session>& sessions);

// A step is every attempt at one step of one equation.
struct StepFigures {
  int steps = 0, firstTime = 0, afterHelp = 0, wrong = 0;
  std::vector<std::pair<MistakeKind, int>> mistakes;  // kinds with their count, most frequent first
  int PercentFirstTime() const { return Percent(firstTime, steps); }
};
StepFigures Figures(const Session& session, int exercise);
StepFigures Figures(const std::vector<const Session*>& sessions, int exercise);

// An exercise's name from the exercises' table (0: the quiz), in a sentence
// ("oefening 2", "theorietoets") and as a heading ("Oefening 2").
std::string ExerciseName(int exercise);
std::string ExerciseTitle(int exercise);

// The teacher's words for a mistake kind, and for a step of an exercise.
std::string MistakeText(MistakeKind kind);
std::string StepName(int exercise, int step);

// One row per session in which the pupil did the exercise (0 the quiz).
struct ProgressRow {
  const Session* session = nullptr;
  std::string date;  // "YYYY-MM-DD" or ""
  int exercise = 0;
  int score = 0, fullMarks = 0;  // the session's best; the quiz: right answers of its best run
  int steps = 0, firstTime = 0;  // the quiz: questions answered and right
  int done = 0, of = 0;          // equations of the series shown (the quiz: questions); done < of: unfinished
  bool Finished() const { return done >= of; }
  int PercentFirstTime() const { return Percent(firstTime, steps); }
};
// By exercise (1-4, then the quiz), each by date.
std::vector<ProgressRow> ProgressRows(const Pupil& pupil);

// A small plot of "% meteen goed" over the weeks, a line per exercise: SVG
// text (with a title for screen readers), widthPx x heightPx.
std::string ProgressSvg(const std::vector<ProgressRow>& rows, int widthPx = 480, int heightPx = 200);

// A mistake kind of one exercise, with how many pupils made it and an
// example of it (the first with a picture, if any has one).
struct ClassMistake {
  int exercise = 0;
  MistakeKind kind = MistakeKind::None;
  int question = 0;  // the quiz: its wrong answers are told per question
  std::string text;
  int pupils = 0, times = 0;
  const Session* exampleSession = nullptr;
  const Step* example = nullptr;
  std::string Line() const;  // "12 leerlingen: gedeeld door een getal dat geen deler is"
};
// Per exercise (1-4, then the quiz), most pupils first.
std::vector<ClassMistake> ClassMistakes(const std::vector<Pupil>& pupils);

// ---- Text ----

std::string TextSummary(const Session& session);
// The per-pupil view over time and the class's mistakes.
std::string TextProgress(const std::vector<Pupil>& pupils);
std::string TextClassMistakes(const std::vector<ClassMistake>& mistakes);

// ---- Tables: the same data for CSV and xlsx ----

struct Cell {
  enum class Kind { Text, Number, Date } kind = Kind::Text;
  std::string text;   // Text; Date: "YYYY-MM-DD"
  double number = 0;  // Number
  static Cell Of(std::string text) { return {Kind::Text, std::move(text), 0}; }
  static Cell Of(int number) { return {Kind::Number, {}, static_cast<double>(number)}; }
  static Cell OfDate(std::string date) { return {Kind::Date, std::move(date), 0}; }
};

struct Table {
  std::string title;  // the sheet's name (at most 31 characters)
  std::vector<std::string> header;
  std::vector<std::vector<Cell>> rows;
  std::vector<int> widths;  // a column's width in characters, for xlsx
};

Table OverviewTable(const std::vector<Pupil>& pupils);
Table ProgressTable(const std::vector<Pupil>& pupils);
Table MistakesTable(const std::vector<ClassMistake>& mistakes);
// With each skill's mastery after the step (skills.h), from the pupils'
// whole histories.
Table StepsTable(const std::vector<Session>& sessions, const std::vector<Pupil>& pupils);
// The four above and the skills (skills.h), as the spreadsheet's sheets.
std::vector<Table> AllTables(const std::vector<Session>& sessions, const std::vector<Pupil>& pupils,
                             const std::vector<ClassMistake>& mistakes);
// A column left out (a class server's names need no journal ids).
void DropColumn(Table& table, std::string_view name);

// CSV as Dutch spreadsheets open it: UTF-8 with a BOM, ';' between fields,
// CRLF, numbers bare, and a text a spreadsheet would take for a formula
// kept as text.
std::string Csv(const Table& table);
std::string CsvField(const Cell& cell);

// An .xlsx workbook with a sheet per table; false with *error on failure.
// A sheet holds at most rowsPerSheet rows (the header one of them): a
// longer table goes on in "Stappen (2)" and so on.
constexpr size_t XlsxRowsPerSheet = 1048576;
bool WriteXlsx(const std::string& path, const std::vector<Table>& tables, std::string* error,
               size_t rowsPerSheet = XlsxRowsPerSheet);
// The same workbook's bytes (empty on failure, with *error).
std::string XlsxBytes(const std::vector<Table>& tables, std::string* error, size_t rowsPerSheet = XlsxRowsPerSheet);

// ---- HTML ----

// keepControls: the server's pages pass control bytes through as they were.
std::string HtmlEscape(std::string_view text, bool keepControls = false);
// A wrong step's picture as an <img class="scherm">, 720x400 CSS pixels
// unless web/leraar/scherm.js sizes it (HtmlPage inlines that script; the
// class server, under a strict CSP, serves it as a file); a page too narrow
// scrolls it.
std::string PictureHtml(const Step& step, std::string_view alt);
// An overview's cell of one exercise over a pupil's sessions: the best
// score, whether it was finished, the share right the first time; empty
// when the pupil never did it. The report's page and the class server's.
std::string ExerciseCellHtml(const std::vector<const Session*>& sessions, int exercise);
// The class's mistakes, a section per exercise (its heading at level), the
// mistake most pupils made first, each with how often and an example that
// opens; picture makes the example's screen (empty: none). The report's
// page and the class server's both show them so.
std::string MistakesHtml(const std::vector<ClassMistake>& mistakes, int level,
                         const std::function<std::string(const ClassMistake&)>& picture);
// The whole page: the class overview with dates, the class's mistakes with
// their example screens, and per pupil the view over time (table and plot)
// and every session.
std::string HtmlPage(const std::vector<Session>& sessions, const std::vector<Pupil>& pupils,
                     const std::vector<ClassMistake>& mistakes);

// ---- The command line ----

struct Outputs {
  std::string csvPath, htmlPath, xlsxPath;
  bool skills = false;     // the pupils' mastery of the skills in place of the summaries
  bool fitSkills = false;  // the skills' parameters fitted to the journals (and used by skills)
};

// Journals named, and every *.weeglog in folders named, reported as text on
// stdout and into the files asked for; returns the exit status (1 when a
// journal could not be reported, the others still are).
int RunReport(const char* programName, int (*program)(), const std::vector<std::string>& paths, const Outputs& outputs);
// The same, as the command line's --report runs it.
int RunReport(const host::ProgramInfo& info, const host::Options& options);

}  // namespace report
