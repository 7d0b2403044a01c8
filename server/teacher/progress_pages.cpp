// The teacher's views of a class over time: the overview with dates and a
// threshold, each pupil's progress with its plot, the class's mistakes with
// an example screen, the exports and a printable page per pupil. All are
// made from the replayed journals (ReplayService); rights were checked before.
#include <algorithm>
#include <charconv>
#include <ctime>
#include <deque>

#include "report/format.h"
#include "report/skills.h"
#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/replay/assignments.h"
#include "server/replay/replay_service.h"
#include "server/store/names.h"
#include "server/teacher/aliases.h"
#include "server/teacher/teacher.h"

namespace klas {

std::string ClassNav(const ClassInfo& c, std::string_view current);

namespace teacher {
namespace {

// Used when neither the form nor the cookie gives a usable number.
constexpr int DefaultThreshold = 60;
constexpr const char* Style = "<link rel=\"stylesheet\" href=\"/leraar/voortgang.css\">";

// The teacher's threshold: from the form, else as this browser last set it.
constexpr std::string_view ThresholdCookie = "weegdrempel=";

// The whole text has to be one integer: "60%", "" and a number too large for an int are refused,
// and value then keeps what it held. A number outside the range is pulled to its edge, so "150"
// gives 100 and "-5" gives 0.
bool ParsePercent(std::string_view text, int* value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  *value = std::clamp(v, 0, 100);
  return true;
}

// The form wins over the cookie, and the cookie over the default. fromForm becomes true only for a
// form value that could be read; Overview uses it to decide whether to store the threshold in the
// browser. An unreadable form value is passed over and the cookie is tried next.
int Threshold(const Call& call, bool* fromForm) {
  int v = DefaultThreshold;
  *fromForm = false;
  const auto f = call.query.find("drempel");
  if (f != call.query.end() && ParsePercent(f->second, &v)) {
    *fromForm = true;
    return v;
  }
  const auto cookie = call.req.msg.find(http::field::cookie);
  if (cookie == call.req.msg.end()) return DefaultThreshold;
  const std::string_view all = cookie->value();
  // The name may also turn up as the tail of a longer cookie name or inside another value, so a
  // hit counts only at the very start or after a space or semicolon: "xweegdrempel=70" is skipped.
  // A value that can't be read doesn't end the search either; the loop goes on to the next hit.
  for (size_t at = all.find(ThresholdCookie); at != std::string_view::npos; at = all.find(ThresholdCookie, at + 1)) {
    if (at > 0 && all[at - 1] != ' ' && all[at - 1] != ';') continue;
    const size_t start = at + ThresholdCookie.size();
    // For the last cookie there is no semicolon and find gives npos, which min brings back to the
    // end of the header.
    const size_t end = std::min(all.find(';', start), all.size());
    if (ParsePercent(all.substr(start, end - start), &v)) return v;
  }
  return DefaultThreshold;
}

std::string Num(int v) { return std::to_string(v); }

std::string Today() { return LocalText(NowMs(), "%Y-%m-%d"); }

// What a cell of the overview says of one exercise over all sessions.
struct ExerciseCell {
  // Null means the pupil has no series for this exercise; percent then stays -1 and the date may
  // be empty.
  const report::Series* best = nullptr;
  int percent = -1;
  std::string lastDate;
};

ExerciseCell CellOf(const report::Pupil& p, int ex) {
  ExerciseCell c;
  c.best = report::BestSeries(p.sessions, ex);
  for (const report::Session* s : p.sessions) {
    // Dates are compared as text, so the largest one is the latest only as long as they are
    // written year first with fixed widths. Sessions without runs of this exercise don't move the
    // date.
    if (s->exercises[ex].runs > 0 && !s->date.empty()) c.lastDate = std::max(c.lastDate, s->date);
  }
  if (c.best) c.percent = report::Figures(p.sessions, ex).PercentFirstTime();
  return c;
}

// A cell coloured by the threshold, said in words too (not by colour alone).
// Unfinished work gets no colour: a few answers say little either way.
std::string Coloured(int percent, int threshold, const std::string& inside, bool finished = true) {
  // This test has to come before the colouring: otherwise a pupil who stopped after two right
  // answers would show as far above the threshold. The text inside goes into the page as it
  // stands, so callers pass HTML that is already escaped.
  if (!finished) return "<td class=\"onaf\">" + inside + "</td>";
  if (percent < 0) return "<td class=\"leeg\">" + inside + "</td>";
  // The threshold itself counts as reached: with 60, a 60 is "boven" and a 59 is "onder". This
  // agrees with the legend's "of meer" and "minder dan".
  const bool above = percent >= threshold;
  return std::string("<td class=\"") + (above ? "boven" : "onder") + "\">" + inside + "<span class=\"sr\">, " +
         (above ? "op of boven" : "onder") + " de drempel</span></td>";
}

std::string ExerciseTitle(int ex) { return report::ExerciseTitle(ex); }

// A negative percentage means there is nothing to take one of, which is shown as a dash and so
// differs from a real 0%.
std::string PercentText(int percent) { return percent < 0 ? "&ndash;" : Num(percent) + "%"; }

std::string ScoreText(const report::ProgressRow& r) { return report::HtmlEscape(report::RowScore(r)); }

// With an empty fileName the browser shows the body in place, as for the example screens; with a
// name it downloads it. The name is put between the quotes unchanged, so it must hold no quote
// itself. Pupils' data is marked no-store to keep it out of caches; ExampleScreen replaces that
// header afterwards.
Reply Bytes(const std::string& type, const std::string& fileName, std::string body) {
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, type);
  if (!fileName.empty()) r.res.set(http::field::content_disposition, "attachment; filename=\"" + fileName + "\"");
  r.res.set(http::field::cache_control, "no-store");
  r.res.body() = std::move(body);
  return r;
}

// Every pupil of the class, those who never started too, in Dutch order;
// a deleted pupil's last lines are left out. Points into report.
std::vector<report::Pupil> EveryPupil(const ClassReport& report, const std::vector<PupilInfo>& stored,
                                      const std::string& className) {
  // Two passes: first the report's pupils who are still in the store, with their sessions, then
  // the stored pupils not yet seen, with no sessions. If the report has A and B and the store has
  // B and C, the result is B and C. The copied pupils still hold pointers to sessions, so the
  // report must outlive this list.
  std::vector<report::Pupil> out;
  std::map<std::string, bool> seen;
  std::map<std::string, bool> present;
  for (const PupilInfo& p : stored) present[p.publicId] = true;
  for (const report::Pupil& p : report.pupils) {
    if (!present.count(p.id)) continue;
    seen[p.id] = true;
    out.push_back(p);
  }
  for (const PupilInfo& p : stored) {
    if (seen.count(p.publicId)) continue;
    report::Pupil none;
    none.id = p.publicId;
    none.name = none.label = p.name;
    none.className = className;
    out.push_back(std::move(none));
  }
  // Stable, so pupils whose names compare equal keep the order in which they were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const report::Pupil& a, const report::Pupil& b) { return NameBefore(a.label, b.label); });
  return out;
}

// The class's replayed report, and every pupil of the class now.
std::shared_ptr<const ClassReport> ReportOf(Call& call) { return call.app.reports.Class(call.app.store, call.Class()); }

// The caller must hold on to the shared pointer from ReportOf while it uses this list, since the
// list points into that report.
std::vector<report::Pupil> PupilsOf(Call& call, const ClassReport& report) {
  return EveryPupil(report, call.app.store.Pupils(call.Class().id), call.Class().name);
}

// Projectie (?projectie=1): the pupils by their aliases, in that order.
bool Projection(const Call& call) {
  const auto it = call.query.find("projectie");
  return it != call.query.end() && it->second == "1";
}
void Project(Call& call, std::vector<report::Pupil>* pupils) {
  // The aliases are worked out from the whole class in the store, not from the list passed in, as
  // Mistakes does too, so both pages start from the same pupils.
  const auto aliases = Aliases(call.app.store.Pupils(call.Class().id));
  for (report::Pupil& p : *pupils) {
    const auto it = aliases.find(p.id);
    // Both label and name are overwritten, because later code may print either of them. A pupil
    // without an alias becomes plain "Leerling" rather than keeping the real name.
    p.label = p.name = it == aliases.end() ? "Leerling" : it->second;
  }
  // The list arrives in the order of the real names. Left like that, the order on the screen would
  // still hint at who is behind an alias.
  std::stable_sort(pupils->begin(), pupils->end(),
                   [](const report::Pupil& a, const report::Pupil& b) { return a.label < b.label; });
}

report::Table OpdrachtenTable(Call& call, const ClassReport& report) {
  Store& store = call.app.store;
  const int64_t id = call.Class().id;
  return AssignmentsTable(report, store.Pupils(id), store.Sessions(id), store.Assignments(id), Today());
}

// For the class pages. PupilReport adds the style by itself, since its print page needs the style
// but not the navigation.
std::string ClassTop(const ClassInfo& c, const char* current) { return std::string(Style) + ClassNav(c, current); }

}  // namespace

Reply ExampleScreen(Call& call) {
  const ClassInfo& c = call.Class();
  size_t step = 0;
  // A missing "stap" gives an empty string here, which from_chars refuses, so it ends in the same
  // bad request as "abc" or "3x". The step is unsigned, so "-1" is refused as well.
  const std::string& s = call.query["stap"];
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), step);
  if (ec != std::errc() || end != s.data() + s.size()) return Error(http::status::bad_request, "Welke stap?");
  std::string png = call.app.reports.Picture(call.app.store, c, call.Session().id, step);
  // An empty picture is how Picture reports that there is nothing to show for this step.
  if (png.empty()) return Error(http::status::not_found, "Bij deze stap is geen scherm.");
  Reply r = Bytes("image/png", {}, std::move(png));
  // Replaces the no-store that Bytes set. The browser may keep the picture for an hour, while
  // "private" keeps it out of shared caches.
  r.res.set(http::field::cache_control, "private, max-age=3600");
  return r;
}

Reply ExportXlsx(Call& call) {
  const ClassInfo& c = call.Class();
  const auto report = ReportOf(call);
  const std::vector<report::Pupil> pupils = PupilsOf(call, *report);
  std::string error;
  std::vector<report::Table> tables = report::AllTables(report->sessions, pupils, report->mistakes);
  // Added before the loop below, so that this table loses its id column like the others.
  tables.push_back(OpdrachtenTable(call, *report));
  for (report::Table& t : tables) report::DropColumn(t, "id");
  std::string book = report::XlsxBytes(tables, &error);
  // Failure is recognised by an empty book, which must be tested before the bytes are moved into
  // the reply.
  if (book.empty()) return Error(http::status::internal_server_error, "De spreadsheet kon niet gemaakt worden.");
  return Bytes("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "klas-" + c.publicId + ".xlsx",
               std::move(book));
}

Reply ExportCsv(Call& call) {
  const ClassInfo& c = call.Class();
  const auto report = ReportOf(call);
  const std::vector<report::Pupil> pupils = PupilsOf(call, *report);
  const std::string& which = call.Param("tabel");
  report::Table table;
  if (which == "overzicht")
    table = report::OverviewTable(pupils);
  else if (which == "voortgang")
    table = report::ProgressTable(pupils);
  else if (which == "fouten")
    table = report::MistakesTable(report->mistakes);
  else if (which == "stappen")
    table = report::StepsTable(report->sessions, report->pupils);
  else if (which == "vaardigheden")
    table = report::SkillsTable(report->pupils);
  else if (which == "opdrachten")
    table = OpdrachtenTable(call, *report);
  else
    return Error(http::status::not_found, "Deze tabel is er niet.");
  // Past this point "which" is one of the six names compared above, as anything else has already
  // returned not found. That is why it can go into the file name below unchanged.
  report::DropColumn(table, "id");
  return Bytes("text/csv; charset=utf-8", "klas-" + c.publicId + "-" + which + ".csv", report::Csv(table));
}

Reply Mistakes(Call& call) {
  const ClassInfo& c = call.Class();
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string& csrf = call.Asker().csrf;
  const auto report = ReportOf(call);
  const std::string klas = ClassTop(c, "fouten");
  std::string body = klas +
                     "<p>Per oefening de fouten, de fout die de meeste leerlingen maakten bovenaan. "
                     "Open een fout voor een voorbeeld: het scherm zoals de leerling het zag.</p>";
  if (report->mistakes.empty()) body += "<p>Er zijn nog geen fouten gemaakt.</p>";
  // Projectie: the examples' sessions stand in under the pupil's alias.
  const bool projection = Projection(call);
  const auto aliases = projection ? Aliases(call.app.store.Pupils(c.id)) : std::map<std::string, std::string>();
  // A copy, because the projection below redirects exampleSession and the report is shared and
  // const.
  std::vector<report::ClassMistake> mistakes = report->mistakes;
  // A deque, since emplace_back on it leaves the addresses of earlier elements valid. The mistakes
  // and the map both keep pointers to these sessions, and a vector that grew would leave them
  // dangling.
  std::deque<report::Session> standIns;
  std::map<const report::Session*, const report::Session*> original;
  if (projection) {
    for (report::ClassMistake& m : mistakes) {
      if (!m.exampleSession) continue;
      report::Session& s = standIns.emplace_back();
      const auto alias = aliases.find(m.exampleSession->pupilId);
      s.pupil = alias != aliases.end() ? alias->second : "een leerling";
      s.pupilId = m.exampleSession->pupilId;
      original[&s] = m.exampleSession;
      m.exampleSession = &s;
    }
  }
  // Gives the HTML of the example for one mistake, or an empty string if there is no picture. It
  // needs exampleSession and example to be set, as it follows both without a test.
  body += report::MistakesHtml(mistakes, 2, [&](const report::ClassMistake& shown) {
    report::ClassMistake m = shown;
    // Taken before the real session is put back on the next line: in projection this is the alias,
    // and after the swap it would be the pupil's real name.
    const std::string who = HtmlEscape(report::PupilName(*m.exampleSession));
    if (const auto it = original.find(m.exampleSession); it != original.end()) m.exampleSession = it->second;
    const size_t sessionIndex = static_cast<size_t>(m.exampleSession - report->sessions.data());
    // The example points into the real session's steps, so this too depends on the swap above. The
    // resulting index is what ExampleScreen reads back as "stap".
    const size_t stepIndex = static_cast<size_t>(m.example - m.exampleSession->steps.data());
    // A wrong quiz answer gets no picture here.
    if (m.example->mistake == MistakeKind::QuizWrong || sessionIndex >= report->sessionIds.size()) return std::string();
    return "<div class=\"scherm-vak\"><img class=\"scherm\" width=\"720\" height=\"400\" loading=\"lazy\" alt=\""
           "Het scherm van " +
           who + " bij deze fout\" src=\"" + base +
           "/voorbeeld?sessie=" + HtmlEscape(report->sessionIds[sessionIndex]) +
           "&amp;stap=" + Num(static_cast<int>(stepIndex)) + "\"></div>";
  });
  body += "<script src=\"/leraar/scherm.js\" defer></script>";
  return Html(http::status::ok, PageHtml("Fouten van klas " + c.name, body, call.who, csrf));
}

Reply Overview(Call& call) {
  const ClassInfo& c = call.Class();
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string& csrf = call.Asker().csrf;
  const auto report = ReportOf(call);
  std::vector<report::Pupil> pupils = PupilsOf(call, *report);
  // Done before anything is drawn, so the overview and the skills grid further down share the same
  // labels and order.
  if (Projection(call)) Project(call, &pupils);
  const std::string klas = ClassTop(c, "voortgang");
  // Links are built from the public id, so they work the same when the label is an alias.
  const auto pupilLink = [&](const report::Pupil& p) { return base + "/leerling/" + HtmlEscape(p.id) + "/voortgang"; };
  // Becomes true if the form sent a readable threshold; the cookie at the end of this method
  // depends on it.
  bool set = false;
  const int threshold = Threshold(call, &set);
  std::string body = klas;
  body += "<ul class=\"knoppen noprint\" aria-label=\"Downloaden\"><li><a href=\"" + base +
          "/export.xlsx\" download>Spreadsheet (.xlsx)</a></li>"
          "<li><a href=\"" +
          base +
          "/export.csv?tabel=overzicht\" download>CSV: overzicht</a></li>"
          "<li><a href=\"" +
          base +
          "/export.csv?tabel=voortgang\" download>CSV: voortgang per sessie</a></li>"
          "<li><a href=\"" +
          base +
          "/export.csv?tabel=fouten\" download>CSV: fouten</a></li>"
          "<li><a href=\"" +
          base +
          "/export.csv?tabel=stappen\" download>CSV: alle stappen</a></li>"
          "<li><a href=\"" +
          base +
          "/export.csv?tabel=vaardigheden\" download>CSV: vaardigheden</a></li>"
          "<li><a href=\"" +
          base + "/export.csv?tabel=opdrachten\" download>CSV: opdrachten</a></li></ul>";
  body += "<form method=\"get\" action=\"" + base +
          "/voortgang\" class=\"card drempel noprint\"><p><label for=\"drempel\">"
          "Drempel: percentage meteen goed</label><input type=\"number\" id=\"drempel\" name=\"drempel\" min=\"0\" "
          "max=\"100\" step=\"1\" value=\"" +
          Num(threshold) +
          "\" aria-describedby=\"legenda\">"
          "<button type=\"submit\">Kleuren</button></p>"
          "<p class=\"legenda\" id=\"legenda\"><span class=\"boven\">" +
          Num(threshold) + "% of meer meteen goed</span><span class=\"onder\">minder dan " + Num(threshold) +
          "%</span></p></form>";
  body +=
      "<div class=\"scroll breed\" role=\"region\" aria-labelledby=\"overzicht-titel\" tabindex=\"0\">"
      "<table class=\"overzicht\"><caption id=\"overzicht-titel\">Overzicht: per leerling en oefening de beste "
      "score, het percentage meteen goed over alle sessies en de laatste datum</caption><thead><tr>"
      "<th scope=\"col\">Leerling</th><th scope=\"col\">Sessies</th><th scope=\"col\">Eerste sessie</th>"
      "<th scope=\"col\">Laatste sessie</th>";
  // The cells in the rows below have to follow this order: the numbered exercises, then exercise 0
  // (the quiz), then the game.
  for (int ex = 1; ex <= ExerciseCount; ++ex) body += "<th scope=\"col\">" + ExerciseTitle(ex) + "</th>";
  body += "<th scope=\"col\">" + ExerciseTitle(0) + "</th><th scope=\"col\">Zakreken</th></tr></thead><tbody>";
  for (const report::Pupil& p : pupils) {
    if (p.sessions.empty()) {
      // The colspan of 8 covers what follows the name and the count: two dates, four exercises,
      // the quiz and the game. Another column means changing this number as well as the header and
      // the full row.
      body += "<tr><th scope=\"row\"><a href=\"" + pupilLink(p) + "\">" + HtmlEscape(p.label) +
              "</a></th><td>0</td><td colspan=\"8\" class=\"leeg\">nog geen sessies</td></tr>";
      continue;
    }
    body += "<tr><th scope=\"row\"><a href=\"" + pupilLink(p) + "\">" + HtmlEscape(p.label) + "</a></th><td>" +
            Num(static_cast<int>(p.sessions.size())) + "</td><td class=\"datum\">" +
            (p.firstDate.empty() ? "&ndash;" : HtmlEscape(p.firstDate)) + "</td><td class=\"datum\">" +
            (p.lastDate.empty() ? "&ndash;" : HtmlEscape(p.lastDate)) + "</td>";
    // The fixed 4 must agree with ExerciseCount, which drives the header; if they differ, the
    // cells shift under the wrong titles.
    for (int ex = 1; ex <= 4; ++ex) {
      const ExerciseCell cell = CellOf(p, ex);
      if (!cell.best) {
        body += "<td class=\"leeg\">nog niet</td>";
        continue;
      }
      // The colour comes from the percentage over the pupil's sessions, but whether there is a
      // colour depends on the best series being finished.
      body += Coloured(cell.percent, threshold,
                       report::ExerciseCellHtml(p.sessions, ex) + "<br><span class=\"datum\">" +
                           (cell.lastDate.empty() ? "&ndash;" : HtmlEscape(cell.lastDate)) + "</span>",
                       cell.best->Finished());
    }
    // The -1 in right and game means nothing was done yet, which keeps a real score of 0 apart
    // from "nog niet".
    int right = -1, answered = 0, game = -1, level = 0;
    for (const report::Session* s : p.sessions) {
      for (const report::QuizRun& q : s->quizzes) {
        // The run with the most right answers counts; at a tie, the one with more answered. So 7
        // right of 10 answered replaces 7 of 8, and is more likely to count as finished.
        if (q.right > right || (q.right == right && q.answered > answered)) right = q.right, answered = q.answered;
      }
      // Score and level are each the highest on their own and may come from different games: 300
      // at level 2 and 250 at level 3 show as score 300, level 3.
      for (const report::Game& g : s->games) game = std::max(game, g.score), level = std::max(level, g.level);
    }
    // The percentage is taken of the full number of questions, not of those answered. A run that
    // stopped early is shown without a colour.
    body += right < 0 ? "<td class=\"leeg\">nog niet</td>"
                      : Coloured(report::Percent(right, report::QuizQuestionCount), threshold,
                                 HtmlEscape(report::QuizScore(right, answered)), answered >= report::QuizQuestionCount);
    body +=
        game < 0 ? "<td class=\"leeg\">nog niet</td>" : "<td>score " + Num(game) + "<br>niveau " + Num(level) + "</td>";
    body += "</tr>";
  }
  body += "</tbody></table></div>";
  // What each pupil masters, from every journal replayed.
  std::vector<report::GridRow> grid;
  for (const report::Pupil& p : pupils) {
    // The mastery is a pointer into the report and is passed on as it comes; the report stays
    // alive until the page is made.
    grid.push_back({"<a href=\"" + pupilLink(p) + "\">" + HtmlEscape(p.label) + "</a>", report->MasteryById(p.id)});
  }
  body += "<h2 id=\"vaardigheden\">Vaardigheden</h2>" + report::SkillsGridHtml(grid);
  Reply page = Html(http::status::ok, PageHtml("Voortgang van klas " + c.name, body, call.who, csrf));
  // Opening the page without the form leaves the cookie alone. Max-Age is 365 x 24 x 3600 seconds,
  // a year from the last time the form was sent, and the path limits the cookie to the teacher's
  // pages.
  if (set) {
    page.res.set(http::field::set_cookie, std::string(ThresholdCookie) + Num(threshold) +
                                              "; HttpOnly; SameSite=Strict; Path=/leraar/; Max-Age=31536000" +
                                              (call.req.secure ? "; Secure" : ""));
  }
  return page;
}

namespace {

// Makes both the screen page and the printed one; print changes the head, the size of the plot,
// the number of mistakes and the number of sessions listed. Rights and the pupil are settled
// through call, and the figures come from the class's report.
Reply PupilReport(Call& call, bool print) {
  const ClassInfo& c = call.Class();
  const PupilInfo& p = call.Pupil();
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string self = base + "/leerling/" + p.publicId;
  const auto report = ReportOf(call);
  const report::Pupil* pupil = report->PupilById(p.publicId);
  std::string body = Style;
  if (!print) {
    body += ClassNav(c, "") + "<ul class=\"knoppen noprint\"><li><a href=\"" + self +
            "/afdruk\">Afdrukpagina voor een gesprek met ouders</a></li><li><a href=\"" + self +
            "\">Sessies en gegevens</a></li></ul>";
  } else {
    body += "<p class=\"noprint\"><a href=\"" + self +
            "/voortgang\">Terug naar de voortgang</a>. Druk deze pagina af "
            "met Ctrl+P (A4); alleen " +
            HtmlEscape(p.name) + " staat erop.</p><p>Klas " + HtmlEscape(c.name) + ", gemaakt op " + Today() + "</p>";
  }
  // The pointer is null for a pupil the report doesn't know. Everything below follows it, so this
  // return has to stay ahead of that.
  if (!pupil || pupil->sessions.empty()) {
    body += "<p>Nog geen sessies.</p>";
    return Html(http::status::ok,
                PageHtml((print ? "Voortgang van " : "") + p.name, body, call.who, call.Asker().csrf));
  }
  body += "<p>" + Num(static_cast<int>(pupil->sessions.size())) + " sessies" +
          (pupil->firstDate.empty()
               ? std::string()
               : ", van " + HtmlEscape(pupil->firstDate) + " tot en met " + HtmlEscape(pupil->lastDate)) +
          ".</p>";
  // The lists further down hold pointers into rows, so it must stay unchanged until the page is
  // done. The first and last row of an exercise are presented as its first and last session, which
  // relies on ProgressRows giving them in order of time.
  const std::vector<report::ProgressRow> rows = report::ProgressRows(*pupil);

  // Per exercise: the first and the last session beside the best.
  body +=
      "<table><caption>Samenvatting per oefening</caption><thead><tr><th scope=\"col\">Oefening</th>"
      "<th scope=\"col\">Sessies</th><th scope=\"col\">Beste score</th><th scope=\"col\">Meteen goed, eerste "
      "sessie</th><th scope=\"col\">Meteen goed, laatste sessie</th><th scope=\"col\">Meteen goed, alles</th>"
      "</tr></thead><tbody>";
  for (const int ex : {1, 2, 3, 4, 0}) {
    std::vector<const report::ProgressRow*> mine;
    for (const report::ProgressRow& r : rows) {
      if (r.exercise == ex) mine.push_back(&r);
    }
    // Besides leaving out an empty line, this makes front() and back() below valid.
    if (mine.empty()) continue;
    // Steps are added up over the sessions before the percentage is taken, so long sessions weigh
    // more: 9 of 10 and 1 of 5 make 10 of 15, not the mean of 90% and 20%.
    int steps = 0, first = 0;
    // The best finished work, else what went furthest.
    const report::ProgressRow* best = mine.front();
    for (const report::ProgressRow* r : mine) {
      steps += r->steps, first += r->firstTime;
      // Finished beats unfinished whatever the score. Between two unfinished rows the one with
      // more done wins, and the score decides if that is equal; between two finished rows the
      // score decides. So unfinished with 8 done and score 20 stays ahead of 5 done and score 40.
      // At a full tie the earlier session stays.
      if (r->Finished() != best->Finished()
              ? r->Finished()
              : (r->done != best->done && !r->Finished() ? r->done > best->done : r->score > best->score))
        best = r;
    }
    body += "<tr><th scope=\"row\">" + ExerciseTitle(ex) + "</th><td>" + Num(static_cast<int>(mine.size())) +
            "</td><td>" + Num(best->score) + " van " + Num(ExerciseOf(ex).fullMarks) +
            (best->Finished() ? "" : ", " + report::UnfinishedText(best->done, best->of)) + "</td><td>" +
            PercentText(mine.front()->PercentFirstTime()) + "</td><td>" + PercentText(mine.back()->PercentFirstTime()) +
            "</td><td>" + PercentText(report::Percent(first, steps)) + "</td></tr>";
  }
  body += "</tbody></table>";
  body += "<figure class=\"plot\">" + report::ProgressSvg(rows, print ? 640 : 720, print ? 220 : 260) +
          "<figcaption>Percentage meteen goed per sessie, over de weken; een lijn per oefening.</figcaption></figure>";
  // Mastery can be missing, and the section is then left out.
  if (const report::PupilMastery* mastery = report->MasteryById(p.publicId)) {
    body += "<section aria-labelledby=\"vaardigheden\"><h2 id=\"vaardigheden\">Vaardigheden</h2>" +
            report::SkillsGridHtml({{"nu", mastery}}) + report::SkillsWeeksHtml(*mastery) + "</section>";
  }

  // The pupil's own mistakes, most frequent first.
  const std::vector<report::ClassMistake> own = report::ClassMistakes({*pupil});
  if (!own.empty()) {
    body += "<section aria-labelledby=\"fouten\"><h2 id=\"fouten\">Fouten die het vaakst voorkwamen</h2><ul>";
    // Pointers are sorted rather than the mistakes themselves, so own must stay as it is. The sort
    // is by how often this pupil made the mistake and mixes the exercises; equal counts keep the
    // order ClassMistakes gave.
    std::vector<const report::ClassMistake*> sorted;
    for (const auto& m : own) sorted.push_back(&m);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->times > b->times; });
    for (size_t i = 0; i < sorted.size() && i < (print ? 6u : 20u); ++i) {
      body += "<li>" + ExerciseTitle(sorted[i]->exercise) + ": " + HtmlEscape(sorted[i]->text) + " (" +
              Num(sorted[i]->times) + " keer)</li>";
    }
    body += "</ul></section>";
  }

  // A row per session; on paper the last ten of each exercise.
  body += "<h2>Per sessie</h2><div class=\"kolommen\">";
  for (const int ex : {1, 2, 3, 4, 0}) {
    std::vector<const report::ProgressRow*> mine;
    for (const report::ProgressRow& r : rows) {
      if (r.exercise == ex) mine.push_back(&r);
    }
    if (mine.empty()) continue;
    // On paper, 14 sessions give 4, so rows 4 to 13 are printed and the caption says "de laatste
    // 10 van 14". With ten or fewer, and on screen, it is 0 and the list is complete.
    const size_t from = print && mine.size() > 10 ? mine.size() - 10 : 0;
    body += "<table><caption>" + ExerciseTitle(ex) +
            (from > 0 ? " (de laatste 10 van " + Num(static_cast<int>(mine.size())) + " sessies)" : std::string()) +
            "</caption><thead><tr><th scope=\"col\">Datum</th><th scope=\"col\">Score</th>"
            "<th scope=\"col\">Meteen goed</th></tr></thead><tbody>";
    for (size_t i = from; i < mine.size(); ++i) {
      body += "<tr><td class=\"datum\">" + (mine[i]->date.empty() ? "&ndash;" : HtmlEscape(mine[i]->date)) +
              "</td><td>" + ScoreText(*mine[i]) + "</td><td>" + PercentText(mine[i]->PercentFirstTime()) + "</td></tr>";
    }
    body += "</tbody></table>";
  }
  body += "</div>";
  return Html(http::status::ok, PageHtml(print ? "Voortgang van " + p.name : "Voortgang van " + pupil->label, body,
                                         call.who, call.Asker().csrf));
}

}  // namespace

Reply PupilProgress(Call& call) { return PupilReport(call, false); }

Reply PupilPrint(Call& call) { return PupilReport(call, true); }

}  // namespace teacher
}  // namespace klas
