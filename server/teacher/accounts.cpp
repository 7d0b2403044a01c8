// Signing in and out, the home page, the admin's pages, the privacy page.
#include <boost/json.hpp>

#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/teacher/teacher.h"

namespace klas::teacher {
namespace json = boost::json;

namespace {

// Both ways of signing in end here; form picks the shape of a refusal, a page with a link back or
// what Error makes. The order counts: the lengths first, then the wait, then the password, and
// limits is told how that check came out.
Reply SignIn(Call& call, const std::string& name, const std::string& password, bool form) {
  Store& store = call.app.store;
  SignInLimits& limits = call.app.signIn;
  // A nonzero after, in seconds, goes out as Retry-After; 0 leaves the header off. The message is
  // escaped here for the page, so pass it as plain text.
  const auto refuse = [&](http::status status, const std::string& message, int64_t after) {
    Reply r = form ? Html(status, PageHtml("Aanmelden",
                                           "<p role=\"alert\">" + HtmlEscape(message) +
                                               "</p><p><a href=\"/leraar/\">Opnieuw</a></p>",
                                           std::nullopt))
                   : Error(status, message);
    if (after) r.res.set(http::field::retry_after, std::to_string(after));
    return r;
  };
  // Sizes are in bytes: a name of 101 stops here. The answer reads the same as for a wrong
  // password, and neither limits nor the store is asked, so limits does not hear of it.
  if (name.empty() || name.size() > 100 || password.size() > 1000) {
    return refuse(http::status::unauthorized, "Naam of wachtwoord klopt niet.", 0);
  }
  // Zero means go on. This is asked before AccountLogin, so whoever must still wait gets no
  // password checked, not even the right one. A wait of 30 appears both in the sentence and in
  // Retry-After.
  if (const int64_t wait = limits.BeforePassword(call.req.address, name)) {
    return refuse(http::status::too_many_requests,
                  "Te veel mislukte pogingen; probeer het over " + std::to_string(wait) + " seconden opnieuw.", wait);
  }
  const auto login = store.AccountLogin(name, password);
  if (!login) {
    Reply r = refuse(http::status::unauthorized, "Naam of wachtwoord klopt niet.", 0);
    // The delay is only noted on the reply; nothing sleeps here. WrongPassword gets the same
    // address and name that BeforePassword is asked about.
    r.delay = limits.WrongPassword(call.req.address, name);
    return r;
  }
  limits.RightPassword(call.req.address, name);
  return SignedIn(call, *login, form ? "/leraar/" : "");
}

// One address, three pages: the sign-in form, the admin's page or the teacher's classes. The
// notice is plain text and is shown on the last two only.
Reply HomeWith(Call& call, const std::string& notice) {
  Store& store = call.app.store;
  // A signed-in pupil gets the teachers' sign-in form, just like a visitor without a session.
  // Below this branch call.who is set, which the dereference there relies on.
  if (!call.who || call.who->role == "pupil") {
    return Html(http::status::ok,
                PageHtml("Aanmelden voor leraren",
                         "<form method=\"post\" action=\"/leraar/aanmelden\" class=\"card\">"
                         "<p><label for=\"naam\">Naam</label><input id=\"naam\" name=\"naam\" "
                         "autocomplete=\"username\" required></p>"
                         "<p><label for=\"wachtwoord\">Wachtwoord</label><input id=\"wachtwoord\" name=\"wachtwoord\" "
                         "type=\"password\" autocomplete=\"current-password\" required></p>"
                         "<p><button type=\"submit\">Aanmelden</button></p></form>" +
                             std::string(call.app.school ? "<p><a id=\"school\" class=\"button\" "
                                                           "href=\"/aanmelden/school\">Aanmelden via school</a></p>"
                                                         : "") +
                             "<p>Leerlingen melden zich aan op <a href=\"/\">de startpagina</a>.</p>",
                         std::nullopt));
  }
  const Who& who = *call.who;
  std::string body = notice.empty() ? "" : "<p role=\"status\" class=\"notice\">" + HtmlEscape(notice) + "</p>";
  // The admin's page gets the notice itself, not body, because AdminHome escapes and wraps it;
  // handing on the escaped text would escape it twice.
  if (who.role == "admin") return AdminHome(call, notice, false);
  const auto classes = store.ClassesOf(who.accountId);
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
}  // namespace

Reply SignInApi(Call& call) {
  boost::system::error_code ec;
  const json::value body = json::parse(call.req.msg.body(), ec);
  // A field that is missing or not a string reads as empty, as does every field when the body is
  // no object. SignIn then refuses the empty name with 401.
  const auto field = [&](const char* name) -> std::string {
    const auto* v = !ec && body.is_object() ? body.as_object().if_contains(name) : nullptr;
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
  };
  // An empty body also sets ec, but is let through here to end as a 401 for the empty name; only
  // text that fails to parse gets the 400.
  if (ec && !call.req.msg.body().empty()) return Error(http::status::bad_request, "Dit verzoek is geen geldige JSON.");
  return SignIn(call, field("name"), field("password"), false);
}

Reply SignInForm(Call& call) { return SignIn(call, call.form["naam"], call.form["wachtwoord"], true); }

Reply SignOut(Call& call) {
  // The session here ends first, whether or not the browser goes on to the school's logout.
  // call.who was filled before this, so its subject can still be read below.
  call.app.store.Logout(call.token);
  // Signed in through the school: on to its provider's logout, where it has one.
  const std::string federation = call.app.school && call.who && !call.who->subject.empty()
                                     ? call.app.school->LogoutUrl(call.Origin() + "/")
                                     : std::string();
  Reply r =
      federation.empty()
          ? Redirect("/leraar/")
          : Html(http::status::ok, MovingOn(PageHtml("Afgemeld",
                                                     "<p>Je bent afgemeld.</p><p><a id=\"school-afmelden\" href=\"" +
                                                         HtmlEscape(federation) + "\">Ook bij school afmelden</a></p>",
                                                     std::nullopt),
                                            federation));
  // Set on either reply, the redirect and the page alike, so the browser drops its cookie on both
  // paths.
  r.res.set(http::field::set_cookie, EndCookie(call.req.secure));
  return r;
}

Reply Home(Call& call) { return HomeWith(call, {}); }

// Needs call.who to be set: the csrf is read from it at the end without a test.
Reply AccessLogPage(Call& call) {
  std::string body =
      "<p>Elke keer dat een leraar gegevens van een leerling bekeek, downloadde, een code vernieuwde of "
      "een leerling verwijderde, en elke wijziging door de beheerder (de laatste "
      "1000).</p><table><caption>Toegangslog</caption><thead><tr>"
      "<th scope=\"col\">Wanneer</th><th scope=\"col\">Leraar</th><th scope=\"col\">Leerling</th>"
      "<th scope=\"col\">Wat</th></tr></thead><tbody>";
  // The same 1000 stands in the text above the table; change both together.
  for (const auto& e : call.app.store.AccessLog(1000)) {
    body += "<tr><td>" + Date(e.atMs) + "</td><td>" + HtmlEscape(e.account) + "</td><td>" + HtmlEscape(e.pupil) +
            "</td><td>" + HtmlEscape(e.what) + "</td></tr>";
  }
  body += "</tbody></table>";
  return Html(http::status::ok, PageHtml("Toegangslog", body, call.who, call.who->csrf));
}

}  // namespace klas::teacher
