// The teacher's pages: plain HTML forms (each carries the CSRF token), no
// inline script, so they work by keyboard, by touch and with a reader.
#include <qrencode.h>

#include <ctime>
#include <sstream>

#include "report/report.h"
#include "server/app.h"
#include "server/store/class_scores.h"
#include "server/teacher/pupil_list.h"
#include "server/store/secrets.h"
#include "server/teacher/tar.h"

namespace klas {
namespace {

// A time never set shows as a dash.
std::string Date(int64_t ms) { return ms == 0 ? "-" : UtcMinute(ms); }

std::string Hidden(const std::string& csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + HtmlEscape(csrf) + "\">";
}

// A QR code as SVG squares (no script, no picture file).
std::string QrSvg(const std::string& text) {
  QRcode* qr = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!qr) return {};
  const int w = qr->width, margin = 2, size = w + 2 * margin;
  std::ostringstream svg;
  svg << "<svg class=\"qr\" viewBox=\"0 0 " << size << " " << size
      << "\" role=\"img\" aria-label=\"QR-code van de aanmeldlink\" xmlns=\"http://www.w3.org/2000/svg\">"
      << "<rect width=\"" << size << "\" height=\"" << size << "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      if (qr->data[y * w + x] & 1) svg << "M" << x + margin << " " << y + margin << "h1v1h-1z";
    }
  }
  svg << "\"/></svg>";
  QRcode_free(qr);
  return svg.str();
}

std::string Csv(std::string_view field) {
  std::string out = "\"";
  // A leading = + - @ would make a spreadsheet run it as a formula.
  if (!field.empty() && std::string_view("=+-@").find(field[0]) != std::string_view::npos) out += '\'';
  for (const char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string HtmlEscape(std::string_view text) { return report::HtmlEscape(text, true); }

std::string Segment(const std::string& path, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = path.find('/', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const size_t end = path.find('/', start);
  return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string UtcMinute(int64_t ms) { return UtcText(ms, "%Y-%m-%d %H:%M UTC"); }

std::string PageHtml(const std::string& title, const std::string& body, const std::optional<Who>& who,
                     const std::string& csrf) {
  std::string nav;
  if (who && who->role != "pupil") {
    nav = "<nav aria-label=\"Hoofdmenu\"><a href=\"/leraar/\">Mijn klassen</a>";
    if (who->role == "admin") nav += " <a href=\"/leraar/beheer/toegang\">Toegangslog</a>";
    nav +=
        " <a href=\"/privacy\">Privacy</a>"
        "<form method=\"post\" action=\"/leraar/afmelden\" class=\"inline\">" +
        Hidden(csrf) + "<button type=\"submit\">Afmelden (" + HtmlEscape(who->name) + ")</button></form></nav>";
  }
  return "<!DOCTYPE html>\n<html lang=\"nl\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         HtmlEscape(title) +
         " - weegklas</title><link rel=\"stylesheet\" href=\"/leraar/leraar.css\">"
         "<script src=\"/leraar/leraar.js\" defer></script></head><body>"
         "<a class=\"skip\" href=\"#inhoud\">Naar de inhoud</a><header><p class=\"brand\">WEEG in de klas</p>" +
         nav + "</header><main id=\"inhoud\"><h1>" + HtmlEscape(title) + "</h1>" + body + "</main></body></html>\n";
}

Reply App::Pages(Call& call) {
  const std::string& path = call.path;
  const bool post = call.req.msg.method() == http::verb::post;
  const std::string csrf = call.who ? call.who->csrf : "";
  if (path == "/leraar/leraar.css" || path == "/leraar/leraar.js") {
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type,
              path.ends_with(".css") ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8");
    r.res.set(http::field::cache_control, "max-age=300");
    r.res.body() = path.ends_with(".css") ? TeacherCss() : TeacherJs();
    return r;
  }
  if (auto r = DashboardAsset(call)) return std::move(*r);
  if (path == "/leraar/aanmelden" && post) return TeacherLogin(call, call.form["naam"], call.form["wachtwoord"], true);
  if (path == "/leraar/" && !post) return TeacherHome(call);
  if (auto asset = ProgressAsset(call)) return std::move(*asset);
  if (!call.who) return Redirect("/leraar/");
  if (path == "/leraar/afmelden" && post) {
    store_.Logout(call.token);
    // Signed in through the school: on to its provider's logout, where it has one.
    const std::string federation =
        school_ && call.who && !call.who->subject.empty() ? school_->LogoutUrl(Origin(call.req)) : std::string();
    // A page that moves on, not a redirect: the form's CSP (form-action 'self') stops redirects elsewhere.
    Reply r = federation.empty()
                  ? Redirect("/leraar/")
                  : Html(http::status::ok,
                         PageHtml("Afgemeld",
                                  "<p>Je bent afgemeld.</p><p><a id=\"school-afmelden\" href=\"" +
                                      HtmlEscape(federation) + "\">Ook bij school afmelden</a></p>",
                                  std::nullopt));
    if (!federation.empty()) {
      auto& body = r.res.body();
      const std::string meta = "<meta http-equiv=\"refresh\" content=\"0; url=" + HtmlEscape(federation) + "\">";
      if (const auto head = body.find("</head>"); head != std::string::npos) body.insert(head, meta);
    }
    r.res.set(http::field::set_cookie, EndCookie(call.req.secure));
    return r;
  }
  if (path == "/leraar/beheer/toegang" && !post) return AccessPage(call);
  if (auto r = AdminPages(call)) return std::move(*r);
  if (path == "/leraar/klassen" && post && call.who->role == "teacher") {
    const auto c = store_.AddClass(call.who->name, call.form["klas"]);
    return Redirect("/leraar/klas/" + c.publicId);
  }
  if (path.starts_with("/leraar/klas/")) {
    // /leraar/klas/CLASS[/leerling/PUPIL][/ACTION]
    const auto c = OwnClass(call, Segment(path, 3));
    if (!c)
      return Html(http::status::not_found,
                  PageHtml("Niet gevonden", "<p>Deze klas is er niet, of niet van jou.</p>", call.who, csrf));
    const std::string fourth = Segment(path, 4);
    if (fourth.empty())
      return post ? Error(http::status::method_not_allowed, "Dat kan hier niet.") : ClassPage(call, *c);
    if (fourth == "leerling") {
      const auto p = store_.Pupil(c->id, Segment(path, 5));
      if (!p)
        return Html(http::status::not_found,
                    PageHtml("Niet gevonden", "<p>Deze leerling is er niet.</p>", call.who, csrf));
      const std::string action = Segment(path, 6);
      if (action.empty() && !post) return PupilPage(call, *c, *p);
      return PupilPost(call, *c, *p, action);
    }
    if (auto r = DashboardPage(call, *c, fourth)) return std::move(*r);
    return ClassPost(call, *c, fourth);
  }
  return Html(http::status::not_found, PageHtml("Niet gevonden", "<p>Deze pagina bestaat niet.</p>", call.who, csrf));
}

Reply App::TeacherHome(Call& call, const std::string& notice) {
  if (!call.who || call.who->role == "pupil") {
    return Html(http::status::ok,
                PageHtml("Aanmelden voor leraren",
                         "<form method=\"post\" action=\"/leraar/aanmelden\" class=\"card\">"
                         "<p><label for=\"naam\">Naam</label><input id=\"naam\" name=\"naam\" "
                         "autocomplete=\"username\" required></p>"
                         "<p><label for=\"wachtwoord\">Wachtwoord</label><input id=\"wachtwoord\" name=\"wachtwoord\" "
                         "type=\"password\" autocomplete=\"current-password\" required></p>"
                         "<p><button type=\"submit\">Aanmelden</button></p></form>" +
                             std::string(school_ ? "<p><a id=\"school\" class=\"button\" href=\"/aanmelden/school\">"
                                                   "Aanmelden via school</a></p>"
                                                 : "") +
                             "<p>Leerlingen melden zich aan op <a href=\"/\">de startpagina</a>.</p>",
                         std::nullopt));
  }
  const Who& who = *call.who;
  std::string body = notice.empty() ? "" : "<p role=\"status\" class=\"notice\">" + HtmlEscape(notice) + "</p>";
  if (who.role == "admin") return AdminHome(call, notice);
  const auto classes = store_.ClassesOf(who.accountId);
  if (classes.empty())
    body += "<p>Je hebt nog geen klassen.</p>";
  else {
    body +=
        "<table><caption>Je klassen</caption><thead><tr><th scope=\"col\">Klas</th><th scope=\"col\">Leerlingen</th>"
        "</tr></thead><tbody>";
    for (const auto& c : classes) {
      body += "<tr><td><a href=\"/leraar/klas/" + c.publicId + "\">" + HtmlEscape(c.name) + "</a></td><td>" +
              std::to_string(c.pupils) + "</td></tr>";
    }
    body += "</tbody></table>";
  }
  body +=
      "<h2>Klas toevoegen</h2><form method=\"post\" action=\"/leraar/klassen\" class=\"card\">" + Hidden(who.csrf) +
      "<p><label for=\"klas\">Naam van de klas</label><input id=\"klas\" name=\"klas\" required maxlength=\"100\"></p>"
      "<p><button type=\"submit\">Toevoegen</button></p></form>";
  return Html(http::status::ok, PageHtml("Mijn klassen", body, call.who, who.csrf));
}

Reply App::ClassPage(Call& call, const ClassInfo& c, const std::string& notice) {
  const std::string& csrf = call.who->csrf;
  const std::string base = "/leraar/klas/" + c.publicId;
  std::string body = ClassNav(c, "leerlingen");
  if (!notice.empty()) body += "<p role=\"status\" class=\"notice\">" + HtmlEscape(notice) + "</p>";
  const auto pupils = store_.Pupils(c.id);
  if (pupils.empty()) {
    body += "<p>Deze klas heeft nog geen leerlingen.</p>";
  } else {
    body +=
        "<table><caption>Leerlingen</caption><thead><tr><th scope=\"col\">Naam</th><th scope=\"col\">Sessies</th>"
        "<th scope=\"col\">Laatst gezien</th></tr></thead><tbody>";
    for (const auto& p : pupils) {
      body += "<tr><td><a href=\"" + base + "/leerling/" + p.publicId + "\">" + HtmlEscape(p.name) + "</a></td><td>" +
              std::to_string(p.sessions) + "</td><td>" + Date(p.lastSeenMs) + "</td></tr>";
    }
    body += "</tbody></table>";
    body += "<form method=\"post\" action=\"" + base + "/kaarten\">" + Hidden(csrf) +
            "<p><button type=\"submit\">Nieuwe codes en aanmeldkaarten voor de hele klas</button> "
            "(de oude codes werken daarna niet meer)</p></form>";
  }
  body += "<h2>Leerlingen toevoegen</h2><form method=\"post\" action=\"" + base + "/leerlingen\" class=\"card\">" +
          Hidden(csrf) +
          "<p><label for=\"namen\">Namen, een per regel, of een CSV uit de leerlingadministratie "
          "(kolommen zoals Roepnaam, Tussenvoegsel, Achternaam)</label>"
          "<textarea id=\"namen\" name=\"namen\" rows=\"8\" required></textarea></p>"
          "<p><label for=\"csv\">Of kies een CSV-bestand</label><input type=\"file\" id=\"csv\" "
          "accept=\".csv,.txt,text/csv\" "
          "data-fills=\"namen\"></p><p><button type=\"submit\">Toevoegen en kaarten maken</button></p></form>";
  body += "<h2>Zonder aanmelden spelen</h2><form method=\"post\" action=\"" + base + "/anoniem\" class=\"card\">" +
          Hidden(csrf) + "<p><input type=\"checkbox\" id=\"anoniem\" name=\"anoniem\" value=\"1\"" +
          (c.anonymous ? " checked" : "") +
          "><label for=\"anoniem\" class=\"inline\">Leerlingen mogen &quot;Zonder aanmelden spelen&quot; kiezen "
          "(dan wordt niets bewaard)</label></p><p><button type=\"submit\">Opslaan</button></p></form>";
  body += "<h2>Zakreken-scorelijst van de klas</h2><p><a href=\"" + base +
          "/WEEGFILE.DAT\" download>Scorelijst downloaden (WEEGFILE.DAT)</a></p><p><a href=\"" + base +
          "/scores-wissen\">Scorelijst wissen&hellip;</a></p>";
  return Html(http::status::ok, PageHtml("Klas " + c.name, body, call.who, csrf));
}

Reply App::ClassPost(Call& call, const ClassInfo& c, const std::string& action) {
  if (auto view = ClassReportPage(call, c, action)) return std::move(*view);
  const bool post = call.req.msg.method() == http::verb::post;
  const std::string& csrf = call.who->csrf;
  const std::string base = "/leraar/klas/" + c.publicId;
  if (action == "WEEGFILE.DAT" && !post) {
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "application/octet-stream");
    r.res.set(http::field::content_disposition, "attachment; filename=\"WEEGFILE.DAT\"");
    r.res.body() = store_.Scores(c.id);
    return r;
  }
  if (action == "scores-wissen" && !post) {
    return Html(http::status::ok, PageHtml("Scorelijst wissen",
                                           "<p>De Zakreken-scorelijst van klas " + HtmlEscape(c.name) +
                                               " gaat terug naar de beginlijst, zoals WEEGCLN doet. Dit kan niet "
                                               "ongedaan worden.</p><form method=\"post\" action=\"" +
                                               base + "/scores-wissen\">" + Hidden(csrf) +
                                               "<input type=\"hidden\" name=\"zeker\" value=\"ja\">"
                                               "<p><button type=\"submit\">Ja, wis de scorelijst</button> "
                                               "<a href=\"" +
                                               base + "\">Nee, terug</a></p></form>",
                                           call.who, csrf));
  }
  if (!post)
    return Html(http::status::not_found, PageHtml("Niet gevonden", "<p>Deze pagina bestaat niet.</p>", call.who, csrf));
  if (action == "scores-wissen") {
    if (call.form["zeker"] != "ja") return Redirect(base + "/scores-wissen");
    store_.ResetScores(c.id);
    return ClassPage(call, c, "De scorelijst is gewist.");
  }
  if (action == "anoniem") {
    store_.SetAnonymous(c.id, call.form["anoniem"] == "1");
    auto now = store_.ClassByPublicId(c.publicId);
    return ClassPage(call, *now,
                     call.form["anoniem"] == "1" ? "Zonder aanmelden spelen is nu toegestaan."
                                                 : "Zonder aanmelden spelen is nu uit.");
  }
  if (action == "leerlingen") {
    const auto names = PupilNames(call.form["namen"]);
    if (names.empty()) return ClassPage(call, c, "Er stonden geen namen in.");
    std::vector<Store::Added> added;
    try {
      added = store_.AddPupils(c.id, names);
    } catch (const Refusal& r) {
      return ClassPage(call, c, std::string(r.what()) + " Er is niemand toegevoegd.");
    }
    return CardsPage(call, c, added);
  }
  if (action == "kaarten") {
    std::vector<Store::Added> cards;
    for (const auto& p : store_.Pupils(c.id)) {
      cards.push_back(Store::Added{p.name, store_.RenewCode(p.id), p.id});
      store_.LogAccess(call.who->accountId, p.id, "nieuwe code");
    }
    return CardsPage(call, c, cards);
  }
  return Html(http::status::not_found, PageHtml("Niet gevonden", "<p>Deze pagina bestaat niet.</p>", call.who, csrf));
}

Reply App::CardsPage(Call& call, const ClassInfo& c, const std::vector<Store::Added>& cards) {
  const std::string origin = Origin(call.req);
  std::string body =
      "<p class=\"noprint\">Druk deze pagina nu af (Ctrl+P): de codes worden niet bewaard en zijn later alleen te "
      "vernieuwen. <a href=\"/leraar/klas/" +
      c.publicId + "\">Terug naar de klas</a></p><ul class=\"cards\">";
  for (const auto& card : cards) {
    const std::string link = origin + "/k/" + card.code;
    body += "<li class=\"login-card\"><p class=\"who\">" + HtmlEscape(card.name) + "<br><span>Klas " +
            HtmlEscape(c.name) + "</span></p>" + QrSvg(link) + "<p>Code: <strong class=\"code\">" +
            HtmlEscape(ShowCode(card.code)) + "</strong></p><p class=\"link\">" + HtmlEscape(link) + "</p></li>";
  }
  body += "</ul>";
  return Html(http::status::ok, PageHtml("Aanmeldkaarten " + c.name, body, call.who, call.who->csrf));
}

Reply App::PupilPage(Call& call, const ClassInfo& c, const PupilInfo& p) {
  store_.LogAccess(call.who->accountId, p.id, "bekeken");
  const std::string& csrf = call.who->csrf;
  const std::string base = "/leraar/klas/" + c.publicId + "/leerling/" + p.publicId;
  std::string body = "<p>Klas <a href=\"/leraar/klas/" + c.publicId + "\">" + HtmlEscape(c.name) +
                     "</a></p>"
                     "<ul class=\"knoppen\"><li><a href=\"" +
                     base +
                     "/voortgang\">Voortgang over de weken</a></li>"
                     "<li><a href=\"" +
                     base + "/afdruk\">Afdrukpagina voor een gesprek met ouders</a></li></ul>";
  const auto sessions = store_.Sessions(c.id, p.id);
  if (sessions.empty()) {
    body += "<p>Nog geen sessies.</p>";
  } else {
    body +=
        "<table><caption>Sessies</caption><thead><tr><th scope=\"col\">Begin</th><th scope=\"col\">Regels</th>"
        "<th scope=\"col\">Journaal</th></tr></thead><tbody>";
    for (const auto& s : sessions) {
      body += "<tr><td>" + Date(s.startedMs) + "</td><td>" + std::to_string(s.lines) + "</td><td><a href=\"" + base +
              "/sessie/" + HtmlEscape(s.id) + "\" download=\"" + HtmlEscape(s.id) + ".weeglog\">" + HtmlEscape(s.id) +
              ".weeglog</a> <a href=\"/leraar/klas/" + c.publicId + "/sessie/" + HtmlEscape(s.id) +
              "\">Bekijken</a></td></tr>";
    }
    body += "</tbody></table>";
  }
  body += "<h2>Gegevens</h2><p><a href=\"" + base +
          "/export\" download>Alles over deze leerling downloaden</a> "
          "(journalen en een CSV, als tar-bestand)</p>";
  body += "<form method=\"post\" action=\"" + base + "/code\">" + Hidden(csrf) +
          "<p><button type=\"submit\">Nieuwe code en kaart</button> (de oude code werkt daarna niet meer)</p></form>";
  body += "<h2>Leerling verwijderen</h2><form method=\"post\" action=\"" + base + "/verwijderen\" class=\"card\">" +
          Hidden(csrf) +
          "<p><input type=\"checkbox\" id=\"zeker\" name=\"zeker\" value=\"ja\" required><label "
          "for=\"zeker\" class=\"inline\">Ik weet het zeker: " +
          HtmlEscape(p.name) +
          " en al haar of zijn sessies worden gewist.</label></p><p><button "
          "type=\"submit\">Verwijderen</button></p></form>";
  return Html(http::status::ok, PageHtml(p.name, body, call.who, csrf));
}

Reply App::PupilPost(Call& call, const ClassInfo& c, const PupilInfo& p, const std::string& action) {
  if (auto view = PupilReportPage(call, c, p, action)) return std::move(*view);
  const bool post = call.req.msg.method() == http::verb::post;
  const std::string& csrf = call.who->csrf;
  if (action == "sessie" && !post) {
    const std::string id = Segment(call.path, 7);
    int64_t classId = 0;
    const auto text = store_.Journal(id, &classId);
    const auto session = SessionOf(store_, c, id);
    const bool own = session && session->pupilPublicId == p.publicId;
    if (!text || !own) return Error(http::status::not_found, "Deze sessie is er niet.");
    store_.LogAccess(call.who->accountId, p.id, "journaal " + id);
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "text/plain; charset=utf-8");
    r.res.set(http::field::content_disposition, "attachment; filename=\"" + id + ".weeglog\"");
    r.res.body() = *text;
    return r;
  }
  if (action == "export" && !post) {
    store_.LogAccess(call.who->accountId, p.id, "alles gedownload");
    Tar tar;
    std::string csv = "\"leerling\",\"klas\",\"sessie\",\"begin\",\"laatste regel\",\"regels\",\"bron\"\r\n";
    for (const auto& s : store_.Sessions(c.id, p.id)) {
      csv += Csv(p.name) + "," + Csv(c.name) + "," + Csv(s.id) + "," + Csv(Date(s.startedMs)) + "," +
             Csv(Date(s.updatedMs)) + "," + std::to_string(s.lines) + "," + Csv(s.source) + "\r\n";
      tar.Add("journalen/" + s.id + ".weeglog", store_.Journal(s.id).value_or(""));
    }
    tar.Add("leerling.csv", csv);
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "application/x-tar");
    r.res.set(http::field::content_disposition, "attachment; filename=\"leerling-" + p.publicId + ".tar\"");
    r.res.body() = tar.Finish();
    return r;
  }
  if (!post)
    return Html(http::status::not_found, PageHtml("Niet gevonden", "<p>Deze pagina bestaat niet.</p>", call.who, csrf));
  if (action == "code") {
    const std::string code = store_.RenewCode(p.id);
    store_.LogAccess(call.who->accountId, p.id, "nieuwe code");
    return CardsPage(call, c, {Store::Added{p.name, code, p.id}});
  }
  if (action == "verwijderen") {
    if (call.form["zeker"] != "ja") return Redirect("/leraar/klas/" + c.publicId + "/leerling/" + p.publicId);
    store_.LogAccess(call.who->accountId, p.id, "verwijderd");
    store_.DeletePupil(p.id);
    return ClassPage(call, c, p.name + " is verwijderd, met alle sessies.");
  }
  return Html(http::status::not_found, PageHtml("Niet gevonden", "<p>Deze pagina bestaat niet.</p>", call.who, csrf));
}

Reply App::AccessPage(Call& call) {
  std::string body =
      "<p>Elke keer dat een leraar gegevens van een leerling bekeek, downloadde, een code vernieuwde of "
      "een leerling verwijderde, en elke wijziging door de beheerder (de laatste "
      "1000).</p><table><caption>Toegangslog</caption><thead><tr>"
      "<th scope=\"col\">Wanneer</th><th scope=\"col\">Leraar</th><th scope=\"col\">Leerling</th>"
      "<th scope=\"col\">Wat</th></tr></thead><tbody>";
  for (const auto& e : store_.AccessLog(1000)) {
    body += "<tr><td>" + Date(e.atMs) + "</td><td>" + HtmlEscape(e.account) + "</td><td>" + HtmlEscape(e.pupil) +
            "</td><td>" + HtmlEscape(e.what) + "</td></tr>";
  }
  body += "</tbody></table>";
  return Html(http::status::ok, PageHtml("Toegangslog", body, call.who, call.who->csrf));
}

Reply App::PrivacyPage(Call& call) {
  const std::optional<Who> who = call.who && call.who->role != "pupil" ? call.who : std::nullopt;
  return Html(http::status::ok, PageHtml("Privacy", PrivacyHtml(), who, who ? who->csrf : ""));
}

}  // namespace klas
