// The report as one HTML page, and the progress plot as SVG.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "report/format.h"
#include "report/skills.h"

namespace report {
namespace {

// Turns each three bytes into four characters of six bits: "Man" is 0x4D616E, whose top six bits
// are 19, the T of "TWFu".
std::string Base64(const std::string& bytes) {
  static const char Table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Through uint8_t, because a negative char would spread its sign bits over the other bytes.
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += Table[v >> 18];
    out += Table[v >> 12 & 63];
    out += Table[v >> 6 & 63];
    out += Table[v & 63];
  }
  // One or two bytes are left over: "M" becomes "TQ==" and "Ma" becomes "TWE=", so the length
  // stays a multiple of four.
  if (i < bytes.size()) {
    const uint32_t v =
        static_cast<uint8_t>(bytes[i]) << 16 | (i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    out += Table[v >> 18];
    out += Table[v >> 12 & 63];
    out += i + 1 < bytes.size() ? Table[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Days since 1970-01-01 of "YYYY-MM-DD" (the civil calendar), or false.
bool DayNumber(const std::string& date, int64_t* days) {
  int y = 0, m = 0, d = 0;
  // The length test turns away trailing text, which sscanf would ignore. On false *days is left as
  // it was.
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 ||
      d > 31) {
    return false;
  }
  // Years start in March here, so the leap day is the last of its year; January and February
  // belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March, from months of 31 and 30 days: 1 January gives (153 * 10 + 2) / 5 = 306.
  // For 1970-01-01 era is 4, yoe 369 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  *days = era * 146097 + doe - 719468;
  return true;
}

// Day 0 gives 0 - 3, the Monday 1969-12-29. The + 7 keeps the remainder from going negative before
// 1970.
int64_t Monday(int64_t days) { return days - ((days % 7 + 7 + 3) % 7); }  // 1970-01-01 was a Thursday

int64_t FirstOfJanuary(int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-01-01", year);
  int64_t day = 0;
  DayNumber(text, &day);
  return day;
}

// The ISO week number of a Monday: counted in the year of its Thursday.
int IsoWeek(int64_t monday) {
  const int64_t thursday = monday + 3;
  // Dividing by 365 ignores leap days, so the guess can lie too far ahead and the loops set it
  // right. For Monday 2026-12-28 the Thursday is day 20818, which guesses 2027 and steps back to
  // 2026.
  int year = 1970 + static_cast<int>(thursday / 365);
  while (FirstOfJanuary(year) > thursday) --year;
  while (FirstOfJanuary(year + 1) <= thursday) ++year;
  // That Thursday is 364 days after 1 January, which makes week 364 / 7 + 1 = 53.
  return static_cast<int>((thursday - FirstOfJanuary(year)) / 7 + 1);
}

// Indexed by exercise number, with the quiz at 0.
const char* const ExerciseColours[5] = {"#c05800", "#1f5fb4", "#c62828", "#2e7d32", "#6a3d9a"};

// The decimal sign comes from the C locale's numeric setting, which must give a point: in the SVG
// a comma parts x from y.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The class names tie these rules to the markup made below. On paper each pupil starts a new page,
// and the !important widths override any size set on the pictures themselves.
constexpr const char* Style =
    "body{font-family:sans-serif;margin:2em;color:#222;max-width:100em}"
    "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "caption{text-align:left;font-weight:bold;padding:0.3em 0}"
    "th,td{border:1px solid #bbb;padding:0.25em 0.5em;text-align:left;vertical-align:top}"
    "th{background:#eef}tr.fout td{background:#fff3f3}"
    ".scherm-vak{overflow-x:auto;max-width:100%}"
    // The picture keeps its pixels: 720x400 at 1x or 2x of the screen's
    // own pixels (the script below picks), never smaller; a narrow page
    // scrolls it instead.
    "img.scherm{display:block;margin-top:0.3em;max-width:none;image-rendering:pixelated;"
    "image-rendering:crisp-edges}"
    ".let-op{color:#a00}.plot{margin:0.3em 0 1.5em}"
    "ul.fouten{list-style:none;padding-left:0.5em}details{margin:0.3em 0}summary{cursor:pointer}"
    "td.datum,th[scope=row]{white-space:nowrap}"
    "@page{size:A4;margin:15mm}"
    "@media print{body{margin:0}section.leerling{break-before:page}"
    "img.scherm{width:100%!important;height:auto!important}details>*{display:block}}";

// web/leraar/scherm.js, built in (picture_script.h) for the page made
// without a server.
constexpr const char* Script =
#include "picture_script.h"
    ;

// Adds the most frequent mistake, which comes first because Figures sorts by count. An exercise
// without a series gives an empty cell and so a dash.
std::string OverviewCell(const std::vector<const Session*>& sessions, int exercise) {
  std::string cell = ExerciseCellHtml(sessions, exercise);
  if (cell.empty()) return "&ndash;";
  const StepFigures f = Figures(sessions, exercise);
  if (!f.mistakes.empty()) cell += "<br>" + HtmlEscape(MistakeText(f.mistakes[0].first));
  return cell;
}

std::string QuizCell(const std::vector<const Session*>& sessions) {
  const QuizRun* best = nullptr;
  for (const Session* s : sessions) {
    for (const QuizRun& q : s->quizzes) {
      if (best == nullptr || q.right > best->right || (q.right == best->right && q.answered > best->answered)) {
        best = &q;
      }
    }
  }
  return best == nullptr ? "&ndash;" : HtmlEscape(QuizScore(best->right, best->answered));
}

std::string Period(const Pupil& p) {
  if (p.firstDate.empty()) return "&ndash;";
  return p.firstDate == p.lastDate ? p.firstDate : p.firstDate + " &ndash; " + p.lastDate;
}

// The class column appears once any pupil has a class; header and rows test the same flag, so the
// columns stay in line.
std::string Overview(const std::vector<Pupil>& pupils) {
  bool classes = false;
  for (const Pupil& p : pupils) classes = classes || !p.className.empty();
  std::string out =
      "<h2>Overzicht van de klas</h2>\n<table>\n<caption>Per leerling het beste van alle sessies</caption>\n"
      "<tr><th scope=\"col\">Leerling</th>";
  if (classes) out += "<th scope=\"col\">Klas</th>";
  out += "<th scope=\"col\">Sessies</th><th scope=\"col\">Periode</th>";
  for (int ex = 1; ex <= ExerciseCount; ++ex) out += "<th scope=\"col\">" + ExerciseTitle(ex) + "</th>";
  out += "<th scope=\"col\">" + ExerciseTitle(0) + "</th><th scope=\"col\">Zakreken</th></tr>\n";
  for (const Pupil& p : pupils) {
    out += "<tr><th scope=\"row\">" + HtmlEscape(p.label) + "</th>";
    if (classes) out += "<td>" + HtmlEscape(p.className) + "</td>";
    out += "<td>" + std::to_string(p.sessions.size()) + "</td><td class=\"datum\">" + Period(p) + "</td>";
    // Must make as many cells as the header's loop over ExerciseCount.
    for (int ex = 1; ex <= 4; ++ex) out += "<td>" + OverviewCell(p.sessions, ex) + "</td>";
    out += "<td>" + QuizCell(p.sessions) + "</td>";
    // -1 stands for no game played, so a score of 0 is still shown. Score and level are each the
    // highest and may come from different games.
    int gameBest = -1, levelBest = 0;
    for (const Session* s : p.sessions) {
      for (const Game& g : s->games) {
        gameBest = std::max(gameBest, g.score);
        levelBest = std::max(levelBest, g.level);
      }
    }
    out += "<td>" +
           (gameBest < 0 ? std::string("&ndash;")
                         : "score " + std::to_string(gameBest) + "<br>niveau " + std::to_string(levelBest)) +
           "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string MistakesSection(const std::vector<ClassMistake>& mistakes) {
  if (mistakes.empty()) return {};
  // The callback may follow m.example unchecked, because MistakesHtml calls it only where an
  // example is set.
  return "<h2>Fouten van de klas</h2>\n" + MistakesHtml(mistakes, 3, [](const ClassMistake& m) {
           return m.example->picture.empty() ? std::string() : PictureHtml(*m.example, "het scherm bij deze fout");
         });
}

std::string ProgressSection(const Pupil& p) {
  const std::vector<ProgressRow> rows = ProgressRows(p);
  if (rows.empty()) return {};
  std::string out =
      "<table>\n<caption>Voortgang</caption>\n<tr><th scope=\"col\">Oefening</th><th scope=\"col\">Datum</th>"
      "<th scope=\"col\">Score</th><th scope=\"col\">Meteen goed</th></tr>\n";
  for (const ProgressRow& r : rows) {
    out += "<tr><td>" + ExerciseName(r.exercise) + "</td><td class=\"datum\">" +
           (r.date.empty() ? "&ndash;" : HtmlEscape(r.date)) + "</td><td>" + HtmlEscape(RowScore(r)) + "</td><td>" +
           (r.steps > 0 ? std::to_string(r.PercentFirstTime()) + "%" : "&ndash;") + "</td></tr>\n";
  }
  out += "</table>\n<div class=\"plot\">" + ProgressSvg(rows) + "</div>\n";
  return out;
}

std::string SessionSection(const Session& s) {
  std::string out = "<h3>" + HtmlEscape(s.name) + "</h3>\n<pre>" + HtmlEscape(TextSummary(s)) + "</pre>\n";
  if (s.steps.empty()) return out;
  out +=
      "<table>\n<tr><th scope=\"col\">Tijd</th><th scope=\"col\">Oefening</th><th scope=\"col\">Vergelijking</th>"
      "<th scope=\"col\">Stap</th><th scope=\"col\">Poging</th><th scope=\"col\">Getypt</th>"
      "<th scope=\"col\">Oordeel</th><th scope=\"col\">Fout</th></tr>\n";
  for (const Step& step : s.steps) {
    out += step.right ? "<tr>" : "<tr class=\"fout\">";
    out += "<td>" + Clock(s.startTimeOfDayMs + step.atMs) + "</td><td>" + HtmlEscape(ExerciseName(step.exercise)) +
           "</td><td>" + HtmlEscape(step.equationText) + "</td><td>" + HtmlEscape(StepName(step.exercise, step.step)) +
           "</td><td>" + std::to_string(step.attempt) + "</td><td>" + HtmlEscape(step.typed) + "</td><td>" +
           (step.right ? "goed" : "fout") + "</td><td>";
    if (!step.right) out += HtmlEscape(MistakeText(step.mistake));
    out += "</td></tr>\n";
    // The picture in a row of its own: the whole width, so it keeps its pixels.
    if (!step.right && !step.picture.empty()) {
      // The colspan covers the eight columns of the header above and has to change with them.
      out +=
          "<tr class=\"scherm-rij\"><td colspan=\"8\">" + PictureHtml(step, "het scherm na deze stap") + "</td></tr>\n";
    }
  }
  return out + "</table>\n";
}

}  // namespace

// Escapes both kinds of quotes, so the result fits in an attribute as well as in text. Each
// character is looked at once, so the & of an entity made here is not escaped again.
std::string HtmlEscape(std::string_view text, bool keepControls) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // Compared unsigned, so the bytes of UTF-8 letters, from 0x80 up, are kept where char is
      // signed. Tabs and carriage returns are dropped too unless keepControls is set.
      default:
        // Control bytes a name might carry show as nothing.
        if (keepControls || static_cast<unsigned char>(c) >= 0x20 || c == '\n') out += c;
    }
  }
  return out;
}

// The picture sits in the page as a data URL, so it needs no file beside the page; base64 has no
// character that needs escaping in an attribute.
std::string PictureHtml(const Step& step, std::string_view alt) {
  return "<div class=\"scherm-vak\"><img class=\"scherm\" width=\"720\" height=\"400\" alt=\"" + HtmlEscape(alt) +
         "\" src=\"data:image/png;base64," + Base64(step.picture) + "\"></div>";
}

// Returns finished HTML, empty when there is no series. The score is the best series's, while the
// percentage covers the steps of all the sessions.
std::string ExerciseCellHtml(const std::vector<const Session*>& sessions, int exercise) {
  const Series* best = BestSeries(sessions, exercise);
  if (best == nullptr) return {};
  const StepFigures f = Figures(sessions, exercise);
  std::string cell = "score " + std::to_string(best->score) + "/" + std::to_string(ExerciseOf(exercise).fullMarks);
  if (!best->Finished()) cell += "<br>" + UnfinishedText(best->done, best->equations);
  if (f.steps > 0) cell += "<br>" + std::to_string(f.PercentFirstTime()) + "% meteen goed";
  return cell;
}

// Expects the mistakes of one exercise next to each other, as ClassMistakes delivers them: each
// change of exercise closes one section and opens the next, and a scattered exercise would repeat
// its id. What picture returns is inserted unescaped, so it must be finished HTML.
std::string MistakesHtml(const std::vector<ClassMistake>& mistakes, int level,
                         const std::function<std::string(const ClassMistake&)>& picture) {
  const std::string h = "h" + std::to_string(level);
  std::string out;
  // -1, as 0 is the quiz; it also tells that no section is open yet.
  int exercise = -1;
  for (const ClassMistake& m : mistakes) {
    if (m.exercise != exercise) {
      if (exercise >= 0) out += "</ol></section>\n";
      exercise = m.exercise;
      const std::string id = "oef" + std::to_string(m.exercise);
      out += "<section aria-labelledby=\"" + id + "\"><" + h + " id=\"" + id + "\">" + ExerciseTitle(m.exercise) +
             "</" + h + "><ol class=\"fouten\">";
    }
    out += "<li><p><strong>" + HtmlEscape(m.Line()) + "</strong> (" + std::to_string(m.times) + " keer)</p>";
    if (m.example && m.exampleSession) {
      out += "<details><summary>Voorbeeld: " + HtmlEscape(PupilName(*m.exampleSession)) + ", " +
             HtmlEscape(m.example->equationText) + ", getypt: " + HtmlEscape(m.example->typed) + "</summary>" +
             picture(m) + "</details>";
    }
    out += "</li>\n";
  }
  if (exercise >= 0) out += "</ol></section>\n";
  return out;
}

// Points keep the order of rows, so rows must be in date order within an exercise for the lines to
// run from left to right.
std::string ProgressSvg(const std::vector<ProgressRow>& rows, int widthPx, int heightPx) {
  struct Point {
    int64_t day;
    int percent;
    std::string date;
  };
  std::map<int, std::vector<Point>> lines;
  int64_t first = 0, last = 0;
  bool any = false;
  for (const ProgressRow& r : rows) {
    int64_t day = 0;
    if (r.steps == 0 || !DayNumber(r.date, &day)) continue;
    lines[r.exercise].push_back({day, r.PercentFirstTime(), r.date});
    first = any ? std::min(first, day) : day;
    last = any ? std::max(last, day) : day;
    any = true;
  }
  const std::string title = "Percentage meteen goed per sessie, over de weken";
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(widthPx) + "\" height=\"" +
                    std::to_string(heightPx) + "\" viewBox=\"0 0 " + std::to_string(widthPx) + " " +
                    std::to_string(heightPx) + "\" role=\"img\" aria-label=\"" + title +
                    "\" font-family=\"sans-serif\" font-size=\"11\">\n<title>" + title + "</title>\n";
  const double left = 40, right = widthPx - 10.0, top = 24, bottom = heightPx - 26.0;
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(widthPx) + "\" height=\"" + std::to_string(heightPx) +
         "\" fill=\"#fff\"/>\n";
  if (!any) {
    return out + "<text x=\"" + Number(widthPx / 2.0) + "\" y=\"" + Number(heightPx / 2.0) +
           "\" text-anchor=\"middle\" fill=\"#555\">nog geen sessies met een datum</text>\n</svg>";
  }
  // Whole weeks, from the Monday of the first day to the Monday after the last; to is thus at
  // least from + 7 and the division in x is never by zero. One session on Thursday 2026-01-01, day
  // 20454, gives 20451 to 20458.
  const int64_t from = Monday(first), to = std::max(Monday(last) + 7, from + 7);
  const auto x = [&](int64_t day) { return left + (right - left) * static_cast<double>(day - from) / (to - from); };
  // SVG counts y downwards, so 100% lies at top: at a height of 250, 50% is 224 - 200 / 2 = 124.
  const auto y = [&](int percent) { return bottom - (bottom - top) * percent / 100.0; };
  const auto middle = [&](int64_t day) { return (x(day) + x(day + 1)) / 2; };  // of the day's column
  for (const int p : {0, 50, 100}) {
    out += "<line x1=\"" + Number(left) + "\" x2=\"" + Number(right) + "\" y1=\"" + Number(y(p)) + "\" y2=\"" +
           Number(y(p)) + "\" stroke=\"#ddd\"/>\n<text x=\"" + Number(left - 4) + "\" y=\"" + Number(y(p) + 4) +
           "\" text-anchor=\"end\" fill=\"#444\">" + std::to_string(p) + "%</text>\n";
  }
  const int64_t weeks = (to - from) / 7;
  // Rounds weeks / 8 up so that at most eight labels are drawn: 20 weeks give (20 + 7) / 8 = 3, a
  // label at every third week.
  const int64_t every = std::max<int64_t>(1, (weeks + 7) / 8);
  // One line more than there are weeks, to close the last one; a label belongs to a week, hence
  // the w < weeks below.
  for (int64_t w = 0; w <= weeks; ++w) {
    const double at = x(from + 7 * w);
    out += "<line x1=\"" + Number(at) + "\" x2=\"" + Number(at) + "\" y1=\"" + Number(top) + "\" y2=\"" +
           Number(bottom) + "\" stroke=\"#eee\"/>\n";
    if (w < weeks && w % every == 0) {
      out += "<text x=\"" + Number(x(from + 7 * w + 3) + 0.5) + "\" y=\"" + Number(bottom + 16) +
             "\" text-anchor=\"middle\" fill=\"#444\">wk " + std::to_string(IsoWeek(from + 7 * w)) + "</text>\n";
    }
  }
  double legend = left;
  for (const int exercise : {1, 2, 3, 4, 0}) {
    if (lines.count(exercise) == 0) continue;
    const std::vector<Point>& points = lines[exercise];
    const char* colour = ExerciseColours[exercise];
    std::string path;
    // Appended piece by piece: GCC 12 misreads "" + a temporary as an overlap (-Wrestrict).
    for (const Point& p : points) {
      if (!path.empty()) path += ' ';
      path += Number(middle(p.day));
      path += ',';
      path += Number(y(p.percent));
    }
    // One point makes no line; its circle alone shows it.
    if (points.size() > 1) {
      out += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"" + path +
             "\"/>\n";
    }
    for (const Point& p : points) {
      out += "<circle cx=\"" + Number(middle(p.day)) + "\" cy=\"" + Number(y(p.percent)) + "\" r=\"3.5\" fill=\"" +
             colour + "\"><title>" + ExerciseName(exercise) + ", " + HtmlEscape(p.date) + ": " +
             std::to_string(p.percent) + "% meteen goed</title></circle>\n";
    }
    out += "<rect x=\"" + Number(legend) + "\" y=\"6\" width=\"10\" height=\"10\" fill=\"" + colour +
           "\"/>\n<text x=\"" + Number(legend + 14) + "\" y=\"15\" fill=\"#222\">" + ExerciseName(exercise) +
           "</text>\n";
    legend += exercise == 0 ? 90 : 80;
  }
  return out + "</svg>";
}

std::string HtmlPage(const std::vector<Session>& sessions, const std::vector<Pupil>& pupils,
                     const std::vector<ClassMistake>& mistakes) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>WEEG &ndash; verslag</title>\n<style>" +
      std::string(Style) + std::string(SkillsCss) +
      "</style>\n</head>\n<body>\n<main>\n<h1>WEEG &ndash; verslag</h1>\n";
  // Parts that compare are left out when there is nothing to compare: this table needs two
  // sessions, the class's mistakes two pupils.
  if (sessions.size() > 1) out += Overview(pupils);
  std::vector<PupilMastery> mastery;
  // The grid rows point into mastery, so it must not grow past this room: a reallocation would
  // leave the earlier pointers dangling.
  mastery.reserve(pupils.size());
  std::vector<GridRow> grid;
  for (const Pupil& p : pupils) {
    mastery.push_back(MasteryOf(p));
    grid.push_back({HtmlEscape(p.label), &mastery.back()});
  }
  if (!pupils.empty()) out += SkillsGridHtml(grid);
  if (pupils.size() > 1) out += MistakesSection(mistakes);
  for (size_t i = 0; i < pupils.size(); ++i) {
    const Pupil& p = pupils[i];
    out += "<section class=\"leerling\">\n<h2>" + HtmlEscape(p.label) + "</h2>\n";
    if (p.sessions.size() > 1) out += ProgressSection(p);
    out += SkillsWeeksHtml(mastery[i]);
    for (const Session* s : p.sessions) out += SessionSection(*s);
    out += "</section>\n";
  }
  // The script comes last, when the elements before it have been read in; its text must not
  // contain a closing script tag, which would end it early.
  return out + "</main>\n<script>" + Script + "</script>\n</body>\n</html>\n";
}

}  // namespace report
