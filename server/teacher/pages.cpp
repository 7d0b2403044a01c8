// The teacher's pages: plain HTML forms (each carries the CSRF token), no
// inline script, so they work by keyboard, by touch and with a reader.
#include <qrencode.h>

#include <ctime>
#include <sstream>

#include "report/live.h"
#include "report/report.h"
#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/replay/live_hub.h"
#include "server/store/secrets.h"
#include "server/teacher/pupil_list.h"
#include "server/teacher/tar.h"
#include "server/teacher/teacher.h"

namespace klas {
// The class's own navigation (dashboard.cpp).
std::string ClassNav(const ClassInfo& c, std::string_view current);
}  // namespace klas

namespace klas::teacher {
namespace {

// A QR code as SVG squares (no script, no picture file).
std::string QrSvg(const std::string& text) {
  // The 0 lets the library choose the smallest symbol that fits the text, and the last argument
  // keeps upper and lower case apart, which a link needs.
  QRcode* qr = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  // Without a symbol the result is empty; the card then still shows its code and its link in
  // words.
  if (!qr) return {};
  // The margin counts on both sides: a symbol 21 squares wide gives a drawing of 25. The viewBox
  // is in squares, so the page's style decides the printed size.
  const int w = qr->width, margin = 2, size = w + 2 * margin;
  std::ostringstream svg;
  svg << "<svg class=\"qr\" viewBox=\"0 0 " << size << " " << size
      << "\" role=\"img\" aria-label=\"QR-code van de aanmeldlink\" xmlns=\"http://www.w3.org/2000/svg\">"
      << "<rect width=\"" << size << "\" height=\"" << size << "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      // Only the lowest bit of a byte tells dark from light; the others hold the library's own
      // marks. The dark square at 0,0 becomes "M2 2h1v1h-1z": move past the margin, then draw one
      // unit square.
      if (qr->data[y * w + x] & 1) svg << "M" << x + margin << " " << y + margin << "h1v1h-1z";
    }
  }
  svg << "\"/></svg>";
  // The symbol belongs to this function and is freed once its squares have been read.
  QRcode_free(qr);
  return svg.str();
}

// clashes and pasted: a list of names refused, told and kept for mending.
Reply ClassPageWith(Call& call, const ClassInfo& c, const std::string& notice,
                    const std::vector<std::string>& clashes = {}, const std::string& pasted = {}) {
  // Most forms on the class page end here again, with a notice on what was done. The class is a
  // parameter, not taken from the Call, so that a handler can pass a copy it has just read again.
  // The asker must be known, as the token is read without a check.
  const std::string& csrf = call.who->csrf;
  const std::string base = "/leraar/klas/" + c.publicId;
  std::string body = ClassNav(c, "leerlingen");
  // Escaped because a notice can hold a pupil's name, as after a removal.
  if (!notice.empty()) body += "<p role=\"status\" class=\"notice\">" + HtmlEscape(notice) + "</p>";
  if (!clashes.empty()) {
    body +=
        "<div role=\"alert\" class=\"notice\"><p>Er is niemand toegevoegd: deze namen zijn niet van elkaar te "
        "onderscheiden.</p><ul>";
    for (const std::string& clash : clashes) body += "<li>" + HtmlEscape(clash) + "</li>";
    body +=
        "</ul><p>Geef elke leerling een naam die hem of haar onderscheidt (bijvoorbeeld met de eerste letter van "
        "de achternaam) en voeg de lijst opnieuw toe.</p></div>";
  }
  // Read at the moment of drawing, so pupils who were just removed are already out of the table.
  const auto pupils = call.app.store.Pupils(c.id);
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
    // A POST form and not a link, because opening it changes things: each pupil gets a new code
    // and the cards already handed out stop working.
    body += "<form method=\"post\" action=\"" + base + "/kaarten\">" + Hidden(csrf) +
            "<p><button type=\"submit\">Nieuwe codes en aanmeldkaarten voor de hele klas</button> "
            "(de oude codes werken daarna niet meer)</p></form>";
  }
  // After a clash of names the pasted list is put back in the text area to be mended; on other
  // visits it is empty. The file input has no name, so the browser does not send the file itself:
  // data-fills points to the text area whose content is sent.
  body += "<h2>Leerlingen toevoegen</h2><form method=\"post\" action=\"" + base + "/leerlingen\" class=\"card\">" +
          Hidden(csrf) +
          "<p><label for=\"namen\">Namen, een per regel, of een CSV uit de leerlingadministratie "
          "(kolommen zoals Roepnaam, Tussenvoegsel, Achternaam)</label>"
          "<textarea id=\"namen\" name=\"namen\" rows=\"8\" required>" +
          HtmlEscape(pasted) +
          "</textarea></p>"
          "<p><label for=\"csv\">Of kies een CSV-bestand</label><input type=\"file\" id=\"csv\" "
          "accept=\".csv,.txt,text/csv\" "
          "data-fills=\"namen\"></p><p><button type=\"submit\">Toevoegen en kaarten maken</button></p></form>";
  // A checkbox that is not ticked sends nothing, and SetAnonymous reads that absence as "not
  // allowed".
  body += "<h2>Zonder aanmelden spelen</h2><form method=\"post\" action=\"" + base + "/anoniem\" class=\"card\">" +
          Hidden(csrf) + "<p><input type=\"checkbox\" id=\"anoniem\" name=\"anoniem\" value=\"1\"" +
          (c.anonymous ? " checked" : "") +
          "><label for=\"anoniem\" class=\"inline\">Leerlingen mogen &quot;Zonder aanmelden spelen&quot; kiezen "
          "(dan wordt niets bewaard)</label></p><p><button type=\"submit\">Opslaan</button></p></form>";
  // The store keeps the quiet time in seconds and the form shows minutes: 180 becomes 3.
  // SetHelpRule stores whole minutes, so the division loses nothing of what it saved.
  const auto [wrong, quietS] = call.app.store.HelpRuleOf(c.id);
  // The limits come from the same constants that SetHelpRule checks, so the browser and the server
  // refuse the same numbers.
  body += "<h2>Heeft hulp nodig</h2><form method=\"post\" action=\"" + base + "/hulpregel\" class=\"card\">" +
          Hidden(csrf) +
          "<p><label for=\"fouten\">Na zoveel fouten op rij</label><input type=\"number\" id=\"fouten\" " +
          "name=\"fouten\" min=\"1\" max=\"" + std::to_string(report::MaxHelpWrong) + "\" required value=\"" +
          std::to_string(wrong) + "\"></p><p><label for=\"minuten\">Of na zoveel minuten geen toets</label>" +
          "<input type=\"number\" id=\"minuten\" name=\"minuten\" min=\"1\" max=\"" +
          std::to_string(report::MaxHelpQuietMinutes) + "\" required value=\"" + std::to_string(quietS / 60) +
          "\"></p><p><button type=\"submit\">Opslaan</button></p></form>";
  body += "<h2>Zakreken-scorelijst van de klas</h2><p><a href=\"" + base +
          "/WEEGFILE.DAT\" download>Scorelijst downloaden (WEEGFILE.DAT)</a></p><p><a href=\"" + base +
          "/scores-wissen\">Scorelijst wissen&hellip;</a></p>";
  return Html(http::status::ok, PageHtml("Klas " + c.name, body, call.who, csrf));
}

// Prints the codes right after they were made, for new pupils, a whole class or a single pupil.
// The codes must be passed in, since they cannot be read back from the store afterwards; a lost
// page means making new ones.
Reply CardsPage(Call& call, const std::vector<Store::Added>& cards) {
  const ClassInfo& c = call.Class();
  const std::string origin = call.Origin();
  std::string body =
      "<p class=\"noprint\">Druk deze pagina nu af (Ctrl+P): de codes worden niet bewaard en zijn later alleen te "
      "vernieuwen. <a href=\"/leraar/klas/" +
      c.publicId + "\">Terug naar de klas</a></p><ul class=\"cards\">";
  for (const auto& card : cards) {
    // The link holds the code as it is, while ShowCode gives the form meant for reading. The same
    // link goes into the QR code and into words, so a card also works without a camera.
    const std::string link = origin + "/k/" + card.code;
    body += "<li class=\"login-card\"><p class=\"who\">" + HtmlEscape(card.name) + "<br><span>Klas " +
            HtmlEscape(c.name) + "</span></p>" + QrSvg(link) + "<p>Code: <strong class=\"code\">" +
            HtmlEscape(ShowCode(card.code)) + "</strong></p><p class=\"link\">" + HtmlEscape(link) + "</p></li>";
  }
  body += "</ul>";
  return Html(http::status::ok, PageHtml("Aanmeldkaarten " + c.name, body, call.who, call.who->csrf));
}

}  // namespace

Reply AddClass(Call& call) {
  // The store hands back the new class, whose public id is needed for the address of its page.
  const auto c = call.app.store.AddClass(call.Asker().name, call.form["klas"]);
  return Redirect("/leraar/klas/" + c.publicId);
}

Reply ClassPage(Call& call) { return ClassPageWith(call, call.Class(), {}); }

Reply ScoreFile(Call& call) {
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "application/octet-stream");
  r.res.set(http::field::content_disposition, "attachment; filename=\"WEEGFILE.DAT\"");
  // The bytes go out as the store gives them, with a type that keeps the browser from treating
  // them as text.
  r.res.body() = call.app.store.Scores(call.Class().id);
  return r;
}

// The first of two steps: this page changes nothing and only offers a form whose hidden field
// "zeker" lets ResetScores go ahead.
Reply ResetScoresPage(Call& call) {
  const ClassInfo& c = call.Class();
  const std::string base = "/leraar/klas/" + c.publicId;
  return Html(http::status::ok, PageHtml("Scorelijst wissen",
                                         "<p>De Zakreken-scorelijst van klas " + HtmlEscape(c.name) +
                                             " gaat terug naar de beginlijst, zoals WEEGCLN doet. Dit kan niet "
                                             "ongedaan worden.</p><form method=\"post\" action=\"" +
                                             base + "/scores-wissen\">" + Hidden(call.Asker().csrf) +
                                             "<input type=\"hidden\" name=\"zeker\" value=\"ja\">"
                                             "<p><button type=\"submit\">Ja, wis de scorelijst</button> "
                                             "<a href=\"" +
                                             base + "\">Nee, terug</a></p></form>",
                                         call.who, call.Asker().csrf));
}

Reply ResetScores(Call& call) {
  const ClassInfo& c = call.Class();
  // A post without the confirmation goes back to the question instead of wiping the list.
  if (call.form["zeker"] != "ja") return Redirect("/leraar/klas/" + c.publicId + "/scores-wissen");
  call.app.store.ResetScores(c.id);
  return ClassPageWith(call, c, "De scorelijst is gewist.");
}

// Reads both numbers strictly and lets 0 stand for "not a number", since 0 is outside both ranges
// and the check below then refuses it.
Reply SetHelpRule(Call& call) {
  int wrong = 0, minutes = 0;
  try {
    size_t used = 0;
    wrong = std::stoi(call.form["fouten"], &used);
    // std::stoi stops at the first character it cannot use: for "3x" it gives 3 with used at 1,
    // while the size is 2, so the value is set to 0. This is what keeps half-read input out.
    if (used != call.form["fouten"].size()) wrong = 0;
    minutes = std::stoi(call.form["minuten"], &used);
    if (used != call.form["minuten"].size()) minutes = 0;
  } catch (const std::exception&) {
    // Text without a number, or one too large for int, makes std::stoi throw; both values are then
    // dropped, even if the first was read well.
    wrong = minutes = 0;
  }
  if (wrong < 1 || wrong > report::MaxHelpWrong || minutes < 1 || minutes > report::MaxHelpQuietMinutes) {
    return Error(http::status::bad_request, "Kies 1 tot " + std::to_string(report::MaxHelpWrong) +
                                                " fouten op rij en 1 tot " +
                                                std::to_string(report::MaxHelpQuietMinutes) + " minuten.");
  }
  // The same rule in two units: 2 minutes is stored as 120 seconds and passed to HelpRuleText as
  // 120000 milliseconds. The widening to int64_t comes before the multiplication.
  call.app.store.SetHelpRule(call.Class().id, wrong, minutes * 60);
  return ClassPageWith(call, call.Class(),
                       "Heeft hulp nodig: " + HelpRuleText({wrong, int64_t{minutes} * 60000}) + ".");
}

Reply SetAnonymous(Call& call) {
  Store& store = call.app.store;
  const bool allowed = call.form["anoniem"] == "1";
  store.SetAnonymous(call.Class().id, allowed);
  // The class in the Call was read before the change, so it is fetched again; otherwise the
  // checkbox on the page would still show the old setting.
  const auto now = store.ClassByPublicId(call.Class().publicId);
  return ClassPageWith(call, *now,
                       allowed ? "Zonder aanmelden spelen is nu toegestaan." : "Zonder aanmelden spelen is nu uit.");
}

Reply AddPupils(Call& call) {
  const ClassInfo& c = call.Class();
  const auto names = PupilNames(call.form["namen"]);
  // Input that yields no names stops here, so the store is not asked to add an empty list.
  if (names.empty()) return ClassPageWith(call, c, "Er stonden geen namen in.");
  std::vector<Store::Added> added;
  try {
    // The messages below promise that nobody was added, so the store must add either the whole
    // list or no one before it throws.
    added = call.app.store.AddPupils(c.id, names);
  } catch (const NameClash& clash) {
    // A clash has its own branch because it brings the names that cannot be told apart; the text
    // as typed goes along so that the teacher need not paste it again.
    return ClassPageWith(call, c, {}, clash.clashes, call.form["namen"]);
  } catch (const Refusal& r) {
    return ClassPageWith(call, c, std::string(r.what()) + " Er is niemand toegevoegd.");
  }
  return CardsPage(call, added);
}

// Makes a new code for each pupil of the class, as the existing ones cannot be printed again. Each
// RenewCode takes effect at once, so the page that follows is the only place where these codes can
// be read.
Reply RenewCards(Call& call) {
  Store& store = call.app.store;
  std::vector<Store::Added> cards;
  for (const auto& p : store.Pupils(call.Class().id))
    cards.push_back(Store::Added{p.name, store.RenewCode(p.id), p.id});
  return CardsPage(call, cards);
}

Reply PupilPage(Call& call) {
  const ClassInfo& c = call.Class();
  const PupilInfo& p = call.Pupil();
  const std::string& csrf = call.who->csrf;
  const std::string base = "/leraar/klas/" + c.publicId + "/leerling/" + p.publicId;
  std::string body = "<p>Klas <a href=\"/leraar/klas/" + c.publicId + "\">" + HtmlEscape(c.name) +
                     "</a></p>"
                     "<ul class=\"knoppen\"><li><a href=\"" +
                     base +
                     "/voortgang\">Voortgang over de weken</a></li>"
                     "<li><a href=\"" +
                     base + "/afdruk\">Afdrukpagina voor een gesprek met ouders</a></li></ul>";
  // Asks for this pupil's sessions within the class, unlike the call with the class alone, which
  // gives those of everyone.
  const auto sessions = call.app.store.Sessions(c.id, p.id);
  if (sessions.empty()) {
    body += "<p>Nog geen sessies.</p>";
  } else {
    body +=
        "<table><caption>Sessies</caption><thead><tr><th scope=\"col\">Begin</th><th scope=\"col\">Regels</th>"
        "<th scope=\"col\">Journaal</th></tr></thead><tbody>";
    for (const auto& s : sessions) {
      // The note appears only when the store has recorded lost lines for the session, and names
      // which ones, so that a gap in the journal is not taken for a pause by the pupil.
      const std::string lost =
          s.lost.empty() ? "" : " <strong>(regels " + HtmlEscape(s.lost) + " zijn verloren gegaan)</strong>";
      // Two addresses for one session: the first, under the pupil, downloads the journal as a
      // file; the second, under the class, opens the replay.
      body += "<tr><td>" + Date(s.startedMs) + "</td><td>" + std::to_string(s.lines) + lost + "</td><td><a href=\"" +
              base + "/sessie/" + HtmlEscape(s.id) + "\" download=\"" + HtmlEscape(s.id) + ".weeglog\">" +
              HtmlEscape(s.id) + ".weeglog</a> <a href=\"/leraar/klas/" + c.publicId + "/sessie/" + HtmlEscape(s.id) +
              "\">Bekijken</a></td></tr>";
    }
    body += "</tbody></table>";
  }
  body += "<h2>Gegevens</h2><p><a href=\"" + base +
          "/export\" download>Alles over deze leerling downloaden</a> "
          "(journalen en een CSV, als tar-bestand)</p>";
  body += "<form method=\"post\" action=\"" + base + "/code\">" + Hidden(csrf) +
          "<p><button type=\"submit\">Nieuwe code en kaart</button> (de oude code werkt daarna niet meer)</p></form>";
  // The required checkbox makes the browser ask for the confirmation, and DeletePupil checks the
  // same field again on the server.
  body += "<h2>Leerling verwijderen</h2><form method=\"post\" action=\"" + base + "/verwijderen\" class=\"card\">" +
          Hidden(csrf) +
          "<p><input type=\"checkbox\" id=\"zeker\" name=\"zeker\" value=\"ja\" required><label "
          "for=\"zeker\" class=\"inline\">Ik weet het zeker: " +
          HtmlEscape(p.name) +
          " en al haar of zijn sessies worden gewist.</label></p><p><button "
          "type=\"submit\">Verwijderen</button></p></form>";
  return Html(http::status::ok, PageHtml(p.name, body, call.who, csrf));
}

// Gives the same text as the dashboard's SessionJournal, but as an attachment named after the
// session, so the browser saves it instead of showing it.
Reply JournalFile(Call& call) {
  const std::string& id = call.Session().id;
  const auto text = call.app.store.Journal(id);
  if (!text) return Error(http::status::not_found, "Deze sessie is er niet.");
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "text/plain; charset=utf-8");
  r.res.set(http::field::content_disposition, "attachment; filename=\"" + id + ".weeglog\"");
  r.res.body() = *text;
  return r;
}

// Gathers what is kept of one pupil's sessions in a single tar: a journal per session and one CSV
// that lists them. The archive is built in memory as a whole before it is sent.
Reply PupilExport(Call& call) {
  Store& store = call.app.store;
  const ClassInfo& c = call.Class();
  const PupilInfo& p = call.Pupil();
  Tar tar;
  // The report's own CSV form, as the class's exports.
  report::Table sessions{"Sessies", {"leerling", "klas", "sessie", "begin", "laatste regel", "regels", "bron"}, {}, {}};
  for (const auto& s : store.Sessions(c.id, p.id)) {
    // The cells must stay in the order of the seven headings above, since nothing else ties a
    // value to its column.
    sessions.rows.push_back({report::Cell::Of(p.name), report::Cell::Of(c.name), report::Cell::Of(s.id),
                             report::Cell::Of(ExportTime(s.startedMs)), report::Cell::Of(ExportTime(s.updatedMs)),
                             report::Cell::Of(s.lines), report::Cell::Of(s.source)});
    // A session without a journal still gets an empty file, so each row in the CSV has its
    // counterpart in the archive.
    tar.Add("journalen/" + s.id + ".weeglog", store.Journal(s.id).value_or(""));
  }
  const std::string csv = report::Csv(sessions);
  // Added after the loop, when the table holds the rows of all the sessions; Finish comes last,
  // once there is nothing more to add.
  tar.Add("leerling.csv", csv);
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "application/x-tar");
  r.res.set(http::field::content_disposition, "attachment; filename=\"leerling-" + p.publicId + ".tar\"");
  r.res.body() = tar.Finish();
  return r;
}

Reply RenewCode(Call& call) {
  const PupilInfo& p = call.Pupil();
  // The new code is held here just long enough to print it: the page for a whole class is reused
  // with a list of one card.
  const std::string code = call.app.store.RenewCode(p.id);
  return CardsPage(call, {Store::Added{p.name, code, p.id}});
}

Reply DeletePupil(Call& call) {
  const PupilInfo& p = call.Pupil();
  // Without the confirmation nothing is removed and the teacher returns to the pupil's page.
  if (call.form["zeker"] != "ja") return Redirect("/leraar/klas/" + call.Class().publicId + "/leerling/" + p.publicId);
  // The name in the notice below comes from the Call's own record and not from the store, so it
  // can still be read after the removal.
  call.app.store.DeletePupil(p.id);
  return ClassPageWith(call, call.Class(), p.name + " is verwijderd, met alle sessies.");
}

}  // namespace klas::teacher
