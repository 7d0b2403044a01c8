/*
 * Turns journals into a report: each is replayed through the program itself, and what the program
 * judges on the way is gathered in a Session. RunReport goes in stages: find the files, replay
 * them one at a time, make the pictures on several threads, then write text, CSV and HTML from the
 * finished sessions. Each replay sets the learning listener and clears it again, with Listen
 * filling the Session in between. The pictures and the page work with pointers into the sessions
 * and their steps, so the list must be complete before those stages begin.
 */
#include "report/report.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "exercises/mistakes.h"
#include "platform/host/journal/journal.h"
#include "platform/host/journal/replay_host.h"
#include "platform/host/pixels/png_file.h"
#include "platform/host/message_text.h"
#include "platform/host/files/run_files.h"
#include "platform/host/pixels/vga_renderer.h"
#include "platform/learning_events.h"
#include "platform/machine.h"

namespace journal {
namespace {

// ---- What a session holds for the report ----

struct Step {
  int64_t atMs = 0;
  int exercise = 0;  // 1-4; 0 the quiz
  int equation = 0;  // the how-manieth equation of its exercise in the session
  std::string equationText;
  int step = 0, attempt = 0;
  std::string typed;
  bool right = false;
  MistakeKind mistake = MistakeKind::None;
  int bar = 0, score = 0;
  // Filled at the first key read after the step and emptied once the picture is drawn; empty means
  // there is nothing to draw.
  std::vector<uint8_t> screen;  // wrong steps, when pictures are asked: the video memory
  host::CursorState cursor;      // and the cursor the pupil saw
  std::string picture;           // the PNG made from them
};

// A run lasts from startedMs (-1: none open) to lastMs, the last moment something happened in it,
// and is added to spentMs when it closes. score belongs to the latest run, bestScore to all runs
// of the session.
struct ExerciseTally {
  int runs = 0, equations = 0;
  int64_t spentMs = 0, startedMs = -1, lastMs = 0;
  int score = 0, bestScore = 0;
};

// level is the highest one told, not the last. A place of 0 or less is left out of the report.
struct Game {
  int level = 0, score = 0, place = -1, redLines = 0;
};

struct Session {
  std::string path, name, pupil, date;
  int64_t startTimeOfDayMs = 0, durationMs = 0;
  bool ended = false;
  std::string note;
  std::vector<Step> steps;
  // Indexed by exercise number. Slot 0 takes events with a number outside 1-4 and is not printed;
  // the quiz keeps its own counts below.
  ExerciseTally exercises[5];
  int quizRuns = 0, quizAnswered = 0, quizRight = 0, quizBest = 0, quizLast = 0;
  std::vector<Game> games;
};

// Indexed by exercise number too: exercise 2 is scored out of 27.
constexpr int FullMarks[5] = {9, 30, 27, 27, 30};

// The mistake kinds, tallied in the order of their words.
struct ByWord {
  // The map takes two kinds with equal words for one key, so the words must differ for their
  // tallies to stay apart.
  bool operator()(MistakeKind a, MistakeKind b) const { return WordsOf(a).word < WordsOf(b).word; }
};

std::string MistakeName(MistakeKind kind) { return std::string(WordsOf(kind).dutch); }

// A step without a name shows as its number, so a cell is not left blank.
std::string StepName(int exercise, int step) {
  const std::string_view name = ::StepName(exercise, step);
  return name.empty() ? std::to_string(step) : std::string(name);
}

std::string ExerciseName(int exercise) {
  return exercise == 0 ? std::string("theorietoets") : "oefening " + std::to_string(exercise);
}

// Wraps at midnight: a session begun at 23:59:30 shows a step 45 s later as 00:00:15.
std::string Clock(int64_t timeOfDayMs) {
  const int64_t s = (timeOfDayMs / 1000) % (24 * 3600);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

// Rounds down and drops the seconds from an hour on: 59999 ms is "59 s", 3725000 ms is "1 uur 2
// min".
std::string Duration(int64_t ms) {
  const int64_t s = ms / 1000;
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " uur " + std::to_string(s / 60 % 60) + " min";
}

// ---- Replaying a journal and listening ----

struct Listening {
  Session* session;
  ReplayHost* replay;
  bool pictures;
  // Both arrays are indexed by exercise: the equation going on, which each judged step copies,
  // since the judging event is not asked for it.
  int currentEquation[5] = {};
  std::string equationText[5] = {};
  // An index and not a pointer, as the steps may move in memory when the vector grows; -1 when no
  // picture is due.
  int pendingPicture = -1;
  int currentGame = -1;
};

// A run begun at 10000 whose last event came at 70000 adds 60000, however long the pupil sat there
// afterwards. A closed tally is left as it is, so ReplaySession can close all of them at the end.
void CloseExerciseSpan(ExerciseTally& t) {
  if (t.startedMs >= 0) t.spentMs += t.lastMs - t.startedMs;
  t.startedMs = -1;
}

// Called from within RunMachine, so NowMs is the virtual moment of the event itself.
void Listen(const LearningEvent& e, void* context) {
  Listening& l = *static_cast<Listening*>(context);
  Session& s = *l.session;
  const int64_t now = l.replay->NowMs();
  const int ex = e.exercise >= 1 && e.exercise <= 4 ? e.exercise : 0;
  ExerciseTally& tally = s.exercises[ex];
  switch (e.kind) {
    case LearningEventKind::ExerciseStarted:
      // A start while a run is still open closes that run at its last event, before the new times
      // overwrite it.
      CloseExerciseSpan(tally);
      ++tally.runs;
      tally.startedMs = tally.lastMs = now;
      tally.score = 0;
      break;
    case LearningEventKind::ExerciseEnded:
      if (tally.startedMs >= 0) tally.lastMs = now;
      CloseExerciseSpan(tally);
      break;
    case LearningEventKind::EquationStarted:
      // The count goes on over all runs in the session. Were it to start over, Figures could take
      // steps of two runs for attempts at the same one.
      ++tally.equations;
      tally.lastMs = now;
      l.currentEquation[ex] = tally.equations;
      l.equationText[ex] = std::string(e.text);
      break;
    case LearningEventKind::StepJudged:
    case LearningEventKind::QuizAnswered: {
      Step step;
      step.atMs = now;
      step.step = e.step;
      step.attempt = e.attempt;
      step.typed = std::string(e.typed);
      step.right = e.right;
      // The quiz tells only right or wrong.
      step.mistake = e.kind == LearningEventKind::QuizAnswered && !e.right ? MistakeKind::QuizWrong : e.mistake;
      step.bar = e.bar;
      step.score = e.score;
      if (e.kind == LearningEventKind::QuizAnswered) {
        // Question 1 marks a new run of the quiz. The answered and right counts run on over all
        // runs; only the last and best scores are per run.
        if (e.step == 1) ++s.quizRuns;
        ++s.quizAnswered;
        if (e.right) ++s.quizRight;
        s.quizLast = e.score;
        s.quizBest = std::max(s.quizBest, e.score);
        step.exercise = 0;
        step.equation = s.quizRuns;
        // A quiz question has no equation, so its number stands in that column, and the run number
        // serves as the equation number.
        step.equationText = "vraag " + std::to_string(e.step);
        step.attempt = 1;
      } else {
        step.exercise = ex;
        step.equation = l.currentEquation[ex];
        step.equationText = l.equationText[ex];
        tally.lastMs = now;
        tally.score = e.score;
        tally.bestScore = std::max(tally.bestScore, e.score);
      }
      s.steps.push_back(std::move(step));
      // The screen is not copied here but at the next key read, when the program has had time to
      // show its verdict. A second wrong step before that key takes over the index, and the first
      // then gets no picture.
      if (!e.right && l.pictures) l.pendingPicture = static_cast<int>(s.steps.size()) - 1;
      break;
    }
    case LearningEventKind::GameLevel:
      // The first level told opens a game, later ones can only raise its level. Red lines and
      // scores told while no game is open are dropped.
      if (l.currentGame < 0) {
        s.games.emplace_back();
        l.currentGame = static_cast<int>(s.games.size()) - 1;
      }
      s.games[l.currentGame].level = std::max(s.games[l.currentGame].level, e.value);
      break;
    case LearningEventKind::GameRedLines:
      if (l.currentGame >= 0) ++s.games[l.currentGame].redLines;
      break;
    case LearningEventKind::GameScore:
      if (l.currentGame >= 0) s.games[l.currentGame].score = e.value;
      break;
    case LearningEventKind::HighScorePlace:
      // Esc at the level choice shows the list too, but is no game.
      if (l.currentGame >= 0) {
        // The score that comes with the list replaces the running one, and the game is closed so
        // that the next level opens a new one.
        s.games[l.currentGame].score = e.score;
        s.games[l.currentGame].place = e.value;
      }
      l.currentGame = -1;
      break;
  }
}

// The pictures of the wrong steps, made once every journal is replayed, on
// as many threads as there are cores (each PNG is a few ms of work).
void MakePictures(std::vector<Session>& sessions) {
  // These pointers hold only while no session or step is added, which is why all replays come
  // first.
  std::vector<Step*> wanted;
  for (Session& s : sessions) {
    for (Step& step : s.steps) {
      if (!step.screen.empty()) wanted.push_back(&step);
    }
  }
  // Each index is handed out once, so no two threads touch the same step and no lock is needed.
  // The list itself is only read.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // One for each thread, as it remembers what it drew last and cannot be shared.
    host::VgaRenderer renderer;  // only the cells that changed since its last picture are drawn
    for (size_t i = next++; i < wanted.size(); i = next++) {
      renderer.Render(wanted[i]->screen.data(), wanted[i]->cursor, host::BlinkPhase{true, true});
      wanted[i]->picture = host::EncodePng(renderer.Pixels(), host::PixelWidth, host::PixelHeight);
      wanted[i]->screen.clear();
    }
  };
  // hardware_concurrency may return 0 when the count is unknown; at least one thread is then still
  // reckoned with. This thread works too: with 8 cores and 3 pictures, 2 others are started.
  const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < wanted.size(); ++t) pool.emplace_back(work);
  work();
  // All must be done before wanted and next go out of scope, and before the page reads the
  // pictures.
  for (std::thread& t : pool) t.join();
}


std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// False, with *error set, when the file cannot be read, is no journal or belongs to another
// program; *s is untouched then.
bool ReplaySession(const host::ProgramInfo& info, const std::string& path, bool pictures, Session* s,
                   std::string* error) {
  std::string text;
  if (!host::ReadWholeFile(path, &text)) {
    *error = "cannot be read";
    return false;
  }
  Journal journal;
  if (!ParseJournal(text, &journal, error)) return false;
  if (journal.program != info.name) {
    *error = "line 1: a journal of " + journal.program + ", not of " + info.name;
    return false;
  }
  // From here on the session counts. A replay that strays from its journal still returns true,
  // with a note telling the reader so.
  s->path = path;
  s->name = BaseName(path);
  s->pupil = journal.pupil;
  s->date = journal.date;
  s->startTimeOfDayMs = journal.startTimeOfDayMs;
  s->ended = journal.ended;
  ReplayHost replay(journal);
  Listening listening{s, &replay, pictures};
  // Set before the machine runs. A wrong step after which no key is read keeps an empty screen and
  // so has no picture.
  replay.onKeyRead = [&] {
    if (listening.pendingPicture < 0) return;
    Step& step = s->steps[listening.pendingPicture];
    // A copy, because the program goes on drawing in the same video memory.
    step.screen.assign(replay.Video(), replay.Video() + 4000);
    step.cursor = replay.Cursor();
    listening.pendingPicture = -1;
  };
  SetLearningListener(Listen, &listening);
  RunMachine(replay, info.program);
  // The listener holds a pointer to the local listening, so it must be gone before this function
  // returns.
  SetLearningListener(nullptr, nullptr);
  // A session broken off in the middle of an exercise has no ended event; its open run is counted
  // up to its last event.
  for (ExerciseTally& t : s->exercises) CloseExerciseSpan(t);
  s->durationMs = replay.NowMs();
  if (!journal.ended) s->note = "de sessie is niet afgesloten (het programma is onderbroken)";
  if (!replay.Mismatch().empty()) {
    // A journal of another version of the program: what came before holds.
    s->note += std::string(s->note.empty() ? "" : "; ") + "de herhaling week af van het logboek (" +
               replay.Mismatch() + ")";
  }
  return true;
}

// Files named, and the journals in folders named (sorted).
std::vector<std::string> JournalPaths(const std::vector<std::string>& paths, std::vector<std::string>* problems) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      problems->push_back(path + ": not found");
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> inside;
    if (DIR* dir = opendir(path.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // ".weeglog" is 8 characters; longer than 8 leaves out a file that has no name before its
        // extension.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".weeglog") == 0) {
          // path.back() needs a path that is not empty, which holds here: stat fails on an empty
          // one.
          inside.push_back(path + (path.back() == '/' ? "" : "/") + name);
        }
      }
      closedir(dir);
    }
    // readdir gives the names in no fixed order; sorting keeps the report the same from run to
    // run.
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

// ---- Figures ----

struct StepFigures {
  // Each step falls in one of firstTime, afterHelp and wrong, so these add up to steps. The
  // mistakes count attempts, and can add up to more.
  int steps = 0, firstTime = 0, afterHelp = 0, wrong = 0;
  std::map<MistakeKind, int, ByWord> mistakes;
};

// A step is all attempts at one step of one equation.
StepFigures Figures(const std::vector<const Step*>& steps) {
  StepFigures f;
  size_t i = 0;
  while (i < steps.size()) {
    size_t j = i;
    bool right = false;
    // A group ends at another step or right after a right attempt, so the same step done again
    // later counts anew. Quiz answers each stand alone. The first attempt (j == i) always fits, so
    // each round moves on.
    while (j < steps.size() && steps[j]->exercise == steps[i]->exercise && steps[j]->equation == steps[i]->equation &&
           steps[j]->step == steps[i]->step && (j == i || !steps[j - 1]->right) &&
           (steps[i]->exercise != 0 || j == i)) {
      if (steps[j]->right) right = true;
      if (!steps[j]->right && steps[j]->mistake != MistakeKind::None) ++f.mistakes[steps[j]->mistake];
      ++j;
    }
    ++f.steps;
    // Wrong, wrong, right is one step afterHelp with two mistakes; a single right is firstTime;
    // wrong, wrong and then another step is wrong.
    if (right && j - i == 1) ++f.firstTime;
    else if (right) ++f.afterHelp;
    else ++f.wrong;
    i = j;
  }
  return f;
}

// Keeps the order of judging, which Figures relies on. The pointers go into s, so s must outlive
// them.
std::vector<const Step*> StepsOf(const Session& s, int exercise) {
  std::vector<const Step*> out;
  for (const Step& step : s.steps) {
    if (step.exercise == exercise) out.push_back(&step);
  }
  return out;
}

std::vector<std::pair<MistakeKind, int>> TopMistakes(const std::map<MistakeKind, int, ByWord>& mistakes,
                                                     size_t count) {
  std::vector<std::pair<MistakeKind, int>> top(mistakes.begin(), mistakes.end());
  // Stable, so equal counts stay in the map's word order: counts 2, 5, 2 give the 5 first and then
  // the two 2s as they stood.
  std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (top.size() > count) top.resize(count);
  return top;
}

std::string GameLine(const Game& g) {
  std::string line = "niveau " + std::to_string(g.level) + ", score " + std::to_string(g.score);
  if (g.place > 0) line += ", plaats " + std::to_string(g.place) + " in de scorelijst";
  if (g.redLines > 0) line += ", " + std::to_string(g.redLines) + (g.redLines == 1 ? " rode lijn" : " rode lijnen");
  return line;
}

// Sessions without a name share this one text, so the page puts them together as one pupil.
std::string PupilName(const Session& s) { return s.pupil.empty() ? "(zonder naam)" : s.pupil; }

// ---- Text ----

std::string TextSummary(const Session& s) {
  std::string out = "Sessie " + s.name + "\n";
  out += "  Leerling: " + PupilName(s) + "\n";
  out += "  Begonnen: " + (s.date.empty() ? std::string("?") : s.date) + ", duur " + Duration(s.durationMs) + "\n";
  if (!s.note.empty()) out += "  Let op: " + s.note + "\n";
  bool any = false;
  for (int ex = 1; ex <= 4; ++ex) {
    const ExerciseTally& t = s.exercises[ex];
    if (t.runs == 0) continue;
    any = true;
    // Counted over all runs of the exercise in this session, unlike the score below, which is the
    // latest run's; the class table shows the best one instead.
    const StepFigures f = Figures(StepsOf(s, ex));
    out += "  Oefening " + std::to_string(ex) + ": " + std::to_string(t.equations) +
           (t.equations == 1 ? " vergelijking" : " vergelijkingen") + " in " + Duration(t.spentMs) + "; " +
           std::to_string(f.steps) + (f.steps == 1 ? " stap" : " stappen") + ": " + std::to_string(f.firstTime) +
           " meteen goed, " + std::to_string(f.afterHelp) + " goed na hulp, " + std::to_string(f.wrong) + " fout\n";
    const auto top = TopMistakes(f.mistakes, 3);
    if (!top.empty()) {
      out += "    Meeste fouten: ";
      for (size_t i = 0; i < top.size(); ++i) {
        if (i > 0) out += ", ";
        out += MistakeName(top[i].first) + " (" + std::to_string(top[i].second) + "x)";
      }
      out += "\n";
    }
    out += "    Score: " + std::to_string(t.score) + " van " + std::to_string(FullMarks[ex]) + "\n";
  }
  if (s.quizAnswered > 0) {
    any = true;
    // Taken over all runs: two full runs of 9 questions give a number out of 18, while the best
    // score is of one run.
    out += "  Theorietoets: " + std::to_string(s.quizRight) + " van " + std::to_string(s.quizAnswered) +
           " vragen goed beantwoord";
    if (s.quizRuns > 1) {
      out += " (" + std::to_string(s.quizRuns) + " keer gemaakt, beste score " + std::to_string(s.quizBest) + ")";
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

// ---- CSV ----

// Quoted where needed; a text a spreadsheet would take for a formula is
// kept as text (a name is typed by anyone).
std::string CsvField(const std::string& field) {
  std::string value = field;
  // Only whole numbers, with or without a minus, count as numbers: "-5" stays as it is, but "-",
  // "-2x" and "-3.5" get the apostrophe.
  bool number = !value.empty();
  for (size_t i = 0; i < value.size(); ++i) {
    if (!((value[i] >= '0' && value[i] <= '9') || (i == 0 && value[i] == '-' && value.size() > 1))) number = false;
  }
  // Done before the quoting, so that the apostrophe ends up inside the quotes.
  if (!value.empty() && !number && std::string("=+-@\t\r").find(value[0]) != std::string::npos) value = "'" + value;
  const bool blankAtEdge = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  // The semicolon is quoted as well, as spreadsheets in some languages split on it; blanks at an
  // edge are quoted so that they are not trimmed.
  if (value.find_first_of(",\"\r\n;") == std::string::npos && !blankAtEdge) {
    return value;
  }
  std::string quoted = "\"";
  for (const char c : value) {
    // A quote within a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// One row for each attempt, not for each step. Each field goes through CsvField, the fixed ones
// too, so a new column needs no care of its own.
std::string CsvRows(const std::vector<Session>& sessions) {
  std::string out = "sessie,leerling,tijd,oefening,vergelijking,stap,poging,getypt,oordeel,fout\r\n";
  for (const Session& s : sessions) {
    for (const Step& step : s.steps) {
      const std::string fields[] = {s.name,
                                    s.pupil,
                                    Clock(s.startTimeOfDayMs + step.atMs),
                                    step.exercise == 0 ? std::string("toets") : std::to_string(step.exercise),
                                    step.equationText,
                                    StepName(step.exercise, step.step),
                                    std::to_string(step.attempt),
                                    step.typed,
                                    step.right ? "goed" : "fout",
                                    step.right ? std::string() : MistakeName(step.mistake)};
      for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
      }
      out += "\r\n";
    }
  }
  return out;
}

// ---- HTML ----

std::string Html(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // The cast matters: where char is signed, the bytes of a UTF-8 letter such as é are negative
      // and would be dropped as control bytes. Tabs and carriage returns do disappear.
      default:
        // Control bytes a name might carry show as nothing.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\n') out += c;
    }
  }
  return out;
}

std::string Base64(const std::string& bytes) {
  static const char Table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round for a string shorter than 2. The
  // casts keep bytes from 0x80 up from spreading their sign over the other bits.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += Table[v >> 18];
    out += Table[v >> 12 & 63];
    out += Table[v >> 6 & 63];
    out += Table[v & 63];
  }
  // One or two bytes are left, padded to four characters: the single byte "M" (77) gives 19 and
  // 16, so "TQ==".
  if (i < bytes.size()) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                       (i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += Table[v >> 18];
    out += Table[v >> 12 & 63];
    out += i + 1 < bytes.size() ? Table[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// The class fout is the one HtmlPage gives to the rows of wrong steps; rename both together.
constexpr const char* Style =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:0.25em 0.5em;text-align:left;vertical-align:top}"
    "th{background:#eef}tr.fout td{background:#fff3f3}"
    "img{width:480px;image-rendering:pixelated;display:block;margin-top:0.3em}"
    ".let-op{color:#a00}";

// Returns finished HTML, which the caller must not escape again. The best score is over all the
// pupil's sessions.
std::string OverviewCell(const std::vector<const Session*>& sessions, int exercise) {
  std::vector<const Step*> steps;
  int best = 0;
  bool any = false;
  for (const Session* s : sessions) {
    if (s->exercises[exercise].runs > 0) any = true;
    best = std::max(best, s->exercises[exercise].bestScore);
    const std::vector<const Step*> own = StepsOf(*s, exercise);
    steps.insert(steps.end(), own.begin(), own.end());
  }
  // A dash for an exercise not begun, which differs from one begun with score 0.
  if (!any) return "&ndash;";
  const StepFigures f = Figures(steps);
  std::string cell = "score " + std::to_string(best) + "/" + std::to_string(FullMarks[exercise]);
  // The check keeps an exercise begun without a judged step from dividing by zero. The percentage
  // is rounded down: 2 of 3 gives 66%.
  if (f.steps > 0) cell += "<br>" + std::to_string(100 * f.firstTime / f.steps) + "% meteen goed";
  const auto top = TopMistakes(f.mistakes, 1);
  if (!top.empty()) cell += "<br>" + Html(MistakeName(top[0].first));
  return cell;
}

std::string HtmlPage(const std::vector<Session>& sessions) {
  // The pupils in order of their first session; the map alone would put them in order of name.
  std::vector<std::string> pupils;
  std::map<std::string, std::vector<const Session*>> byPupil;
  for (const Session& s : sessions) {
    if (byPupil.find(PupilName(s)) == byPupil.end()) pupils.push_back(PupilName(s));
    byPupil[PupilName(s)].push_back(&s);
  }
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n<title>WEEG &ndash; verslag</title>\n"
      "<style>" +
      std::string(Style) + "</style>\n</head>\n<body>\n<h1>WEEG &ndash; verslag</h1>\n";
  // With a single session the table would only repeat what stands below it.
  if (sessions.size() > 1) {
    out += "<h2>Overzicht van de klas</h2>\n<table>\n<tr><th>Leerling</th><th>Sessies</th>";
    for (int ex = 1; ex <= 4; ++ex) out += "<th>Oefening " + std::to_string(ex) + "</th>";
    out += "<th>Theorietoets</th><th>Zakreken</th></tr>\n";
    for (const std::string& pupil : pupils) {
      const auto& own = byPupil[pupil];
      out += "<tr><td>" + Html(pupil) + "</td><td>" + std::to_string(own.size()) + "</td>";
      for (int ex = 1; ex <= 4; ++ex) out += "<td>" + OverviewCell(own, ex) + "</td>";
      // -1 tells "never done" apart from a best score of 0, which is shown as a score.
      int quizBest = -1, gameBest = -1, levelBest = 0;
      for (const Session* s : own) {
        if (s->quizAnswered > 0) quizBest = std::max(quizBest, s->quizBest);
        for (const Game& g : s->games) {
          // The best score and the highest level are sought apart, and may come from two different
          // games.
          gameBest = std::max(gameBest, g.score);
          levelBest = std::max(levelBest, g.level);
        }
      }
      out += "<td>" + (quizBest < 0 ? std::string("&ndash;") : std::to_string(quizBest) + " van 9") + "</td>";
      out += "<td>" + (gameBest < 0 ? std::string("&ndash;")
                                    : "score " + std::to_string(gameBest) + "<br>niveau " + std::to_string(levelBest)) +
             "</td></tr>\n";
    }
    out += "</table>\n";
  }
  for (const std::string& pupil : pupils) {
    out += "<h2>" + Html(pupil) + "</h2>\n";
    for (const Session* s : byPupil[pupil]) {
      out += "<h3>" + Html(s->name) + "</h3>\n<pre>" + Html(TextSummary(*s)) + "</pre>\n";
      // A session with only games, or with nothing done, has its summary but no table.
      if (s->steps.empty()) continue;
      out += "<table>\n<tr><th>Tijd</th><th>Oefening</th><th>Vergelijking</th><th>Stap</th><th>Poging</th>"
             "<th>Getypt</th><th>Oordeel</th><th>Fout</th></tr>\n";
      for (const Step& step : s->steps) {
        out += step.right ? "<tr>" : "<tr class=\"fout\">";
        out += "<td>" + Clock(s->startTimeOfDayMs + step.atMs) + "</td><td>" + Html(ExerciseName(step.exercise)) +
               "</td><td>" + Html(step.equationText) + "</td><td>" + Html(StepName(step.exercise, step.step)) +
               "</td><td>" + std::to_string(step.attempt) + "</td><td>" + Html(step.typed) + "</td><td>" +
               (step.right ? "goed" : "fout") + "</td><td>";
        if (!step.right) {
          out += Html(MistakeName(step.mistake));
          // The picture goes into the page itself, so the HTML file can be moved or sent on its
          // own.
          if (!step.picture.empty()) {
            out += "<img alt=\"het scherm na deze stap\" src=\"data:image/png;base64," + Base64(step.picture) + "\">";
          }
        }
        out += "</td></tr>\n";
      }
      out += "</table>\n";
    }
  }
  return out + "</body>\n</html>\n";
}


}  // namespace

// Returns 1 if anything went wrong, yet does all it can: a bad path, journal or output file does
// not hold up the others.
int RunReport(const host::ProgramInfo& info, const std::vector<std::string>& paths, const std::string& csvPath,
              const std::string& htmlPath) {
  int status = 0;
  std::vector<std::string> problems;
  const std::vector<std::string> files = JournalPaths(paths, &problems);
  for (const std::string& p : problems) {
    host::Complain(info.name, p);
    status = 1;
  }
  std::vector<Session> sessions;
  for (const std::string& file : files) {
    Session s;
    std::string error;
    // Screens are saved only when a page is asked for, as the text and the CSV show none.
    if (!ReplaySession(info, file, !htmlPath.empty(), &s, &error)) {
      host::Complain(info.name, file + ": " + error);
      status = 1;
      continue;
    }
    sessions.push_back(std::move(s));
  }
  // All sessions are in by now, so the pointers this takes into them stay good.
  if (!htmlPath.empty()) MakePictures(sessions);
  std::string text;
  // A summary ends with a newline, so the extra one leaves a blank line between two sessions.
  for (const Session& s : sessions) text += (text.empty() ? "" : "\n") + TextSummary(s);
  // Names and paths come from outside: shown on a terminal, line by line,
  // with their control bytes escaped.
  std::string shown;
  // Cut at the newlines first, since the escaping would take those too. A last line without a
  // newline ends at size(), and start then passes the end and stops the loop.
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    shown += host::EscapeForMessage(std::string_view(text).substr(start, end - start)) + "\n";
    start = end + 1;
  }
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fflush(stdout);
  if (!csvPath.empty() && !host::WriteWholeFile(csvPath, CsvRows(sessions))) {
    host::Complain(info.name, "cannot write '" + csvPath + "'");
    status = 1;
  }
  if (!htmlPath.empty() && !host::WriteWholeFile(htmlPath, HtmlPage(sessions))) {
    host::Complain(info.name, "cannot write '" + htmlPath + "'");
    status = 1;
  }
  return status;
}

}  // namespace journal
