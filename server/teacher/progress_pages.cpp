// The teacher's views of a class over time: the overview with dates and a
// threshold, each pupil's progress with its plot, the class's mistakes with
// an example screen, the exports and a printable page per pupil. All are
// made from the replayed journals (ReportCache); rights were checked before.
#include <algorithm>
#include <charconv>
#include <ctime>

#include "report/format.h"
#include "report/skills.h"
#include "server/app.h"

namespace klas {
namespace {

constexpr int DefaultThreshold = 60;
constexpr const char* Style = "<link rel=\"stylesheet\" href=\"/leraar/voortgang.css\">";

// The teacher's threshold: from the form, else as this browser last set it.
constexpr std::string_view ThresholdCookie = "weegdrempel=";

bool ParsePercent(std::string_view text, int* value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  *value = std::clamp(v, 0, 100);
  return true;
}

int Threshold(const App::Call& call, bool* fromForm) {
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
  for (size_t at = all.find(ThresholdCookie); at != std::string_view::npos; at = all.find(ThresholdCookie, at + 1)) {
    if (at > 0 && all[at - 1] != ' ' && all[at - 1] != ';') continue;
    const size_t start = at + ThresholdCookie.size();
    const size_t end = std::min(all.find(';', start), all.size());
    if (ParsePercent(all.substr(start, end - start), &v)) return v;
  }
  return DefaultThreshold;
}

std::string Num(int v) { return std::to_string(v); }

std::string Today() { return UtcText(NowMs(), "%Y-%m-%d"); }

// What a cell of the overview says of one exercise over all sessions.
struct ExerciseCell {
  bool any = false;
  int best = 0, percent = -1;
  std::string lastDate;
};

ExerciseCell CellOf(const report::Pupil& p, int ex) {
  ExerciseCell c;
  for (const report::Session* s : p.sessions) {
    if (s->exercises[ex].runs == 0) continue;
    c.any = true;
    c.best = std::max(c.best, s->exercises[ex].bestScore);
    if (!s->date.empty()) c.lastDate = std::max(c.lastDate, s->date);
  }
  if (c.any) c.percent = report::Figures(p.sessions, ex).PercentFirstTime();
  return c;
}

// A cell coloured by the threshold, said in words too (not by colour alone).
std::string Coloured(int percent, int threshold, const std::string& inside) {
  if (percent < 0) return "<td class=\"leeg\">" + inside + "</td>";
  const bool above = percent >= threshold;
  return std::string("<td class=\"") + (above ? "boven" : "onder") + "\">" + inside + "<span class=\"sr\">, " +
         (above ? "op of boven" : "onder") + " de drempel</span></td>";
}

std::string ExerciseTitle(int ex) { return ex == 0 ? "Theorietoets" : "Oefening " + Num(ex); }

std::string PercentText(int percent) { return percent < 0 ? "&ndash;" : Num(percent) + "%"; }

std::string ScoreText(const report::ProgressRow& r) {
  return r.exercise == 0 ? report::HtmlEscape(report::QuizScore(r.score, r.fullMarks))
                         : Num(r.score) + " van " + Num(r.fullMarks);
}

Reply Bytes(const std::string& type, const std::string& fileName, std::string body) {
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, type);
  if (!fileName.empty()) r.res.set(http::field::content_disposition, "attachment; filename=\"" + fileName + "\"");
  r.res.set(http::field::cache_control, "no-store");
  r.res.body() = std::move(body);
  return r;
}

constexpr const char* Css = R"(main:has(.breed) { max-width: none; }
.class-nav ul { display: flex; gap: 1rem; list-style: none; padding: 0; margin: 0 0 1rem; flex-wrap: wrap; }
.class-nav a { padding: .3rem .6rem; border-radius: .3rem; }
.class-nav a[aria-current="page"] { background: #1d4ed8; color: #fff; font-weight: bold; }
@media print { .class-nav { display: none; } }
.sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.scroll { overflow-x: auto; }
.scroll:focus { outline: 3px solid #e07000; }
table.overzicht { margin-top: .5rem; }
table.overzicht td, table.overzicht th { vertical-align: top; padding: .25rem .5rem; line-height: 1.3; }
table.overzicht td.boven { background: #dff0d8; border-left: 6px solid #2a7d2a; }
table.overzicht td.onder { background: #fde2d8; border-left: 6px dashed #b3261e; }
table.overzicht td.leeg { color: #555; }
.datum { white-space: nowrap; color: #333; font-size: .9em; }
.legenda span { display: inline-block; padding: .2rem .6rem; margin-right: 1rem; }
.legenda .boven { background: #dff0d8; border-left: 6px solid #2a7d2a; }
.legenda .onder { background: #fde2d8; border-left: 6px dashed #b3261e; }
form.drempel { display: flex; flex-wrap: wrap; align-items: center; gap: .5rem 1rem; padding: .3rem 1rem; }
form.drempel p { margin: 0; display: flex; align-items: center; gap: .6rem; }
form.drempel label { display: inline; }
#drempel { width: 5.5rem; }
form.drempel label { white-space: nowrap; }
.knoppen { display: flex; flex-wrap: wrap; gap: .5rem 1.5rem; padding: 0; list-style: none; }
.plot svg { max-width: 100%; height: auto; background: #fff; border: 1px solid #bbb; }
ol.fouten > li { margin: .8rem 0; }
ol.fouten summary { cursor: pointer; min-height: 32px; }
.scherm-vak { overflow-x: auto; margin: .5rem 0; }
img.scherm { image-rendering: pixelated; display: block; }
.kolommen { display: grid; grid-template-columns: repeat(auto-fit, minmax(22rem, 1fr)); gap: 0 2rem; }
@media (min-width: 1800px) { body { font-size: 1.15rem; } }
@page { size: A4; margin: 14mm; }
@media print {
  body { font-size: 10.5pt; }
  main { padding: 0; }
  table { margin: .4rem 0; }
  th, td { padding: .15rem .4rem; }
  section, table, figure { break-inside: avoid; }
  .plot { margin: .4rem 0; }
  .plot svg { border: none; width: 16cm; }
}
)";

}  // namespace

std::optional<Reply> App::ProgressAsset(const Call& call) {
  const bool css = call.path == "/leraar/voortgang.css";
  if (!css && call.path != "/leraar/scherm.js") return std::nullopt;
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8");
  r.res.set(http::field::cache_control, "max-age=300");
  // The script sizes the example screens to 1x or 2x of the device's pixels.
  r.res.body() = css ? std::string(Css) : std::string(report::PictureScript());
  return r;
}

std::optional<Reply> App::ClassReportPage(Call& call, const ClassInfo& c, const std::string& action) {
  if (call.req.msg.method() != http::verb::get) return std::nullopt;
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string& csrf = call.who->csrf;
  if (action != "voortgang" && action != "fouten" && action != "voorbeeld" && action != "export.xlsx" &&
      action != "export.csv") {
    return std::nullopt;
  }
  const std::vector<PupilInfo> stored = store_.Pupils(c.id);
  std::map<std::string, int64_t> idOf;
  for (const PupilInfo& p : stored) idOf[p.publicId] = p.id;
  const auto logAll = [&](const std::string& what) {
    std::vector<int64_t> ids;
    for (const PupilInfo& p : stored) ids.push_back(p.id);
    store_.LogAccess(call.who->accountId, ids, what);
  };

  if (action == "voorbeeld") {
    const std::string session = call.query["sessie"];
    size_t step = 0;
    const std::string& s = call.query["stap"];
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), step);
    if (ec != std::errc() || end != s.data() + s.size()) return Error(http::status::bad_request, "Welke stap?");
    const auto info = SessionOf(store_, c, session);
    const std::string pupilId = info ? info->pupilPublicId : std::string();
    if (pupilId.empty() || !idOf.count(pupilId)) return Error(http::status::not_found, "Deze sessie is er niet.");
    std::string png = reports_->Picture(store_, c, session, step);
    if (png.empty()) return Error(http::status::not_found, "Bij deze stap is geen scherm.");
    store_.LogAccess(call.who->accountId, idOf[pupilId], "voorbeeldscherm " + session);
    Reply r = Bytes("image/png", {}, std::move(png));
    r.res.set(http::field::cache_control, "private, max-age=3600");
    return r;
  }

  const auto report = reports_->Class(store_, c);
  if (action == "export.xlsx") {
    logAll("spreadsheet gedownload");
    std::string error;
    std::string book = report::XlsxBytes(report::AllTables(report->sessions, report->pupils, report->mistakes), &error);
    if (book.empty()) return Error(http::status::internal_server_error, "De spreadsheet kon niet gemaakt worden.");
    return Bytes("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "klas-" + c.publicId + ".xlsx",
                 std::move(book));
  }
  if (action == "export.csv") {
    const std::string which = call.query.count("tabel") ? call.query["tabel"] : "overzicht";
    report::Table table;
    if (which == "overzicht")
      table = report::OverviewTable(report->pupils);
    else if (which == "voortgang")
      table = report::ProgressTable(report->pupils);
    else if (which == "fouten")
      table = report::MistakesTable(report->mistakes);
    else if (which == "stappen")
      table = report::StepsTable(report->sessions, report->pupils);
    else if (which == "vaardigheden")
      table = report::SkillsTable(report->pupils);
    else
      return Error(http::status::not_found, "Deze tabel is er niet.");
    logAll("CSV gedownload (" + which + ")");
    return Bytes("text/csv; charset=utf-8", "klas-" + c.publicId + "-" + which + ".csv", report::Csv(table));
  }

  const std::string klas = std::string(Style) + ClassNav(c, action == "fouten" ? "fouten" : "voortgang");
  const auto pupilLink = [&](const report::Pupil& p) { return base + "/leerling/" + HtmlEscape(p.id) + "/voortgang"; };

  if (action == "fouten") {
    logAll("fouten van de klas bekeken");
    std::string body = klas +
                       "<p>Per oefening de fouten, de fout die de meeste leerlingen maakten bovenaan. "
                       "Open een fout voor een voorbeeld: het scherm zoals de leerling het zag.</p>";
    if (report->mistakes.empty()) body += "<p>Er zijn nog geen fouten gemaakt.</p>";
    int exercise = -1;
    for (const report::ClassMistake& m : report->mistakes) {
      if (m.exercise != exercise) {
        if (exercise >= 0) body += "</ol></section>";
        exercise = m.exercise;
        body += "<section aria-labelledby=\"oef" + Num(m.exercise) + "\"><h2 id=\"oef" + Num(m.exercise) + "\">" +
                ExerciseTitle(m.exercise) + "</h2><ol class=\"fouten\">";
      }
      body += "<li><p><strong>" + HtmlEscape(m.Line()) + "</strong> (" + Num(m.times) + " keer)</p>";
      if (m.example && m.exampleSession) {
        const std::string who = HtmlEscape(report::PupilName(*m.exampleSession));
        const size_t sessionIndex = static_cast<size_t>(m.exampleSession - report->sessions.data());
        const size_t stepIndex = static_cast<size_t>(m.example - m.exampleSession->steps.data());
        body += "<details><summary>Voorbeeld: " + who + ", " + HtmlEscape(m.example->equationText) +
                ", getypt: " + HtmlEscape(m.example->typed) + "</summary>";
        if (m.example->mistake != MistakeKind::QuizWrong && sessionIndex < report->sessionIds.size()) {
          body +=
              "<div class=\"scherm-vak\"><img class=\"scherm\" width=\"720\" height=\"400\" loading=\"lazy\" alt=\""
              "Het scherm van " +
              who + " bij deze fout\" src=\"" + base +
              "/voorbeeld?sessie=" + HtmlEscape(report->sessionIds[sessionIndex]) +
              "&amp;stap=" + Num(static_cast<int>(stepIndex)) + "\"></div>";
        }
        body += "</details>";
      }
      body += "</li>";
    }
    if (exercise >= 0) body += "</ol></section>";
    body += "<script src=\"/leraar/scherm.js\" defer></script>";
    return Html(http::status::ok, PageHtml("Fouten van klas " + c.name, body, call.who, csrf));
  }

  // The overview.
  logAll("klasoverzicht bekeken");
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
          base + "/export.csv?tabel=stappen\" download>CSV: alle stappen</a></li></ul>";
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
  for (int ex = 1; ex <= 4; ++ex) body += "<th scope=\"col\">Oefening " + Num(ex) + "</th>";
  body += "<th scope=\"col\">Theorietoets</th><th scope=\"col\">Zakreken</th></tr></thead><tbody>";
  std::map<std::string, bool> shown;
  for (const report::Pupil& p : report->pupils) {
    if (!idOf.count(p.id)) continue;  // a deleted pupil's last lines
    shown[p.id] = true;
    body += "<tr><th scope=\"row\"><a href=\"" + pupilLink(p) + "\">" + HtmlEscape(p.label) + "</a></th><td>" +
            Num(static_cast<int>(p.sessions.size())) + "</td><td class=\"datum\">" +
            (p.firstDate.empty() ? "&ndash;" : HtmlEscape(p.firstDate)) + "</td><td class=\"datum\">" +
            (p.lastDate.empty() ? "&ndash;" : HtmlEscape(p.lastDate)) + "</td>";
    for (int ex = 1; ex <= 4; ++ex) {
      const ExerciseCell cell = CellOf(p, ex);
      if (!cell.any) {
        body += "<td class=\"leeg\">nog niet</td>";
        continue;
      }
      body += Coloured(cell.percent, threshold,
                       "score " + Num(cell.best) + "/" + Num(report::FullMarks[ex]) + "<br>" +
                           PercentText(cell.percent) + " meteen goed<br><span class=\"datum\">" +
                           (cell.lastDate.empty() ? "&ndash;" : HtmlEscape(cell.lastDate)) + "</span>");
    }
    int right = -1, answered = 0, game = -1, level = 0;
    for (const report::Session* s : p.sessions) {
      for (const report::QuizRun& q : s->quizzes) {
        if (q.right > right || (q.right == right && q.answered > answered)) right = q.right, answered = q.answered;
      }
      for (const report::Game& g : s->games) game = std::max(game, g.score), level = std::max(level, g.level);
    }
    body += right < 0 ? "<td class=\"leeg\">nog niet</td>"
                      : Coloured(100 * right / report::QuizQuestionCount, threshold,
                                 HtmlEscape(report::QuizScore(right, answered)));
    body +=
        game < 0 ? "<td class=\"leeg\">nog niet</td>" : "<td>score " + Num(game) + "<br>niveau " + Num(level) + "</td>";
    body += "</tr>";
  }
  for (const PupilInfo& p : stored) {
    if (shown.count(p.publicId)) continue;
    body += "<tr><th scope=\"row\"><a href=\"" + base + "/leerling/" + HtmlEscape(p.publicId) + "/voortgang\">" +
            HtmlEscape(p.name) + "</a></th><td>0</td><td colspan=\"8\" class=\"leeg\">nog geen sessies</td></tr>";
  }
  body += "</tbody></table></div>";
  Reply page = Html(http::status::ok, PageHtml("Voortgang van klas " + c.name, body, call.who, csrf));
  if (set) {
    page.res.set(http::field::set_cookie, std::string(ThresholdCookie) + Num(threshold) +
                                              "; HttpOnly; SameSite=Strict; Path=/leraar/; Max-Age=31536000" +
                                              (call.req.secure ? "; Secure" : ""));
  }
  return page;
}

std::optional<Reply> App::PupilReportPage(Call& call, const ClassInfo& c, const PupilInfo& p,
                                          const std::string& action) {
  if (call.req.msg.method() != http::verb::get || (action != "voortgang" && action != "afdruk")) return std::nullopt;
  const bool print = action == "afdruk";
  store_.LogAccess(call.who->accountId, p.id, print ? "afdrukpagina bekeken" : "voortgang bekeken");
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string self = base + "/leerling/" + p.publicId;
  const auto report = reports_->Class(store_, c);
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
  if (!pupil || pupil->sessions.empty()) {
    body += "<p>Nog geen sessies.</p>";
    return Html(http::status::ok, PageHtml((print ? "Voortgang van " : "") + p.name, body, call.who, call.who->csrf));
  }
  body += "<p>" + Num(static_cast<int>(pupil->sessions.size())) + " sessies" +
          (pupil->firstDate.empty()
               ? std::string()
               : ", van " + HtmlEscape(pupil->firstDate) + " tot en met " + HtmlEscape(pupil->lastDate)) +
          ".</p>";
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
    if (mine.empty()) continue;
    int best = 0, steps = 0, first = 0;
    for (const report::ProgressRow* r : mine) best = std::max(best, r->score), steps += r->steps, first += r->firstTime;
    body += "<tr><th scope=\"row\">" + ExerciseTitle(ex) + "</th><td>" + Num(static_cast<int>(mine.size())) +
            "</td><td>" +
            (ex == 0 ? Num(best) + " van " + Num(report::QuizQuestionCount)
                     : Num(best) + " van " + Num(report::FullMarks[ex])) +
            "</td><td>" + PercentText(mine.front()->PercentFirstTime()) + "</td><td>" +
            PercentText(mine.back()->PercentFirstTime()) + "</td><td>" +
            PercentText(steps == 0 ? -1 : 100 * first / steps) + "</td></tr>";
  }
  body += "</tbody></table>";
  body += "<figure class=\"plot\">" + report::ProgressSvg(rows, print ? 640 : 720, print ? 220 : 260) +
          "<figcaption>Percentage meteen goed per sessie, over de weken; een lijn per oefening.</figcaption></figure>";

  // The pupil's own mistakes, most frequent first.
  const std::vector<report::ClassMistake> own = report::ClassMistakes({*pupil});
  if (!own.empty()) {
    body += "<section aria-labelledby=\"fouten\"><h2 id=\"fouten\">Fouten die het vaakst voorkwamen</h2><ul>";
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
                                         call.who, call.who->csrf));
}

}  // namespace klas
