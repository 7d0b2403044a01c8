// The admin's pages: accounts (add, a new password, remove) and classes
// (rename, move a pupil, remove). Each change is in the access log; the
// same work is on the command line (weegklas teacher|class|pupil ...).
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/teacher/teacher.h"

namespace klas::teacher {
namespace {

// Takes plain text and escapes it; an empty text gives no paragraph at all, so callers can pass {}
// for no notice. With role alert a screen reader speaks up at once, with status it waits for a
// pause.
std::string Notice(const std::string& text, bool alert) {
  if (text.empty()) return {};
  return std::string("<p role=\"") + (alert ? "alert" : "status") + "\" class=\"notice\">" + HtmlEscape(text) + "</p>";
}

// Everything but letters, digits and - . _ ~ is percent-encoded, so a name cannot break out of its
// query value: "Jan & Piet" becomes "Jan%20%26%20Piet".
std::string AccountLink(const std::string& name) {
  return "/leraar/beheer/leraar?naam=" + boost::urls::encode(name, boost::urls::unreserved_chars);
}

// Only 1 takes the singular: "1 leerling", but "0 leerlingen" and "2 leerlingen".
std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Who makes the change, handed to the store along with it; taken from the signed-in account, not
// from the form.
Store::Actor ActorOf(const Call& call) { return Store::Actor{call.Asker().accountId, call.Asker().name}; }

}  // namespace

// Also the page shown after a change that succeeded. The tables are read from the store here, so
// call this after the change to show the new state.
Reply AdminHome(Call& call, const std::string& notice, bool alert) {
  Store& store = call.app.store;
  const Who& who = call.Asker();
  std::string body = Notice(notice, alert);
  // Read once for both tables: per account to pick out its classes, and below as the full list.
  const auto classes = store.AllClasses();
  body +=
      "<h2>Leraren</h2><table><caption>Accounts</caption><thead><tr><th scope=\"col\">Naam</th>"
      "<th scope=\"col\">Klassen</th><th scope=\"col\">Wachtwoord, verwijderen</th></tr></thead><tbody>";
  for (const auto& [name, role] : store.Accounts()) {
    std::string own;
    // Classes are matched to accounts by the teacher's name, not by an id. The names are escaped
    // as they are joined ("3a, 4b"), so own goes into the table as it is.
    for (const auto& c : classes)
      if (c.teacher == name) own += (own.empty() ? "" : ", ") + HtmlEscape(c.name);
    body += "<tr><td>" + HtmlEscape(name) + (role == "admin" ? " (beheerder)" : "") + "</td><td>" +
            (own.empty() ? "-" : own) + "</td><td><a href=\"" + HtmlEscape(AccountLink(name)) + "\">" +
            HtmlEscape(name) + " beheren</a></td></tr>";
  }
  body += "</tbody></table>";
  body += "<h2>Klassen</h2>";
  if (classes.empty()) {
    body += "<p>Er zijn nog geen klassen. Een leraar maakt ze aan op de eigen pagina.</p>";
  } else {
    body +=
        "<table><caption>Alle klassen</caption><thead><tr><th scope=\"col\">Klas</th><th scope=\"col\">Leraar</th>"
        "<th scope=\"col\">Leerlingen</th><th scope=\"col\">Hernoemen, verplaatsen, "
        "verwijderen</th></tr></thead><tbody>";
    for (const auto& c : classes) {
      body += "<tr><td>" + HtmlEscape(c.name) + "</td><td>" + HtmlEscape(c.teacher) + "</td><td>" +
              std::to_string(c.pupils) + "</td><td><a href=\"/leraar/beheer/klas/" + c.publicId + "\">Klas " +
              HtmlEscape(c.name) + " beheren</a></td></tr>";
    }
    body += "</tbody></table>";
  }
  body += "<h2>Leraar toevoegen</h2><form method=\"post\" action=\"/leraar/beheer/leraren\" class=\"card\">" +
          Hidden(who.csrf) +
          "<p><label for=\"naam\">Naam</label><input id=\"naam\" name=\"naam\" required maxlength=\"100\"></p>"
          "<p><label for=\"wachtwoord\">Wachtwoord (minstens 8 tekens)</label><input id=\"wachtwoord\" "
          "name=\"wachtwoord\" type=\"password\" autocomplete=\"new-password\" minlength=\"8\" required></p>"
          "<p><button type=\"submit\">Toevoegen</button></p></form>"
          "<p><a href=\"/leraar/beheer/toegang\">Het toegangslog</a>: wie bekeek wanneer welke leerling, en wat de "
          "beheerder veranderde.</p>";
  return Html(http::status::ok, PageHtml("Beheer", body, call.who, who.csrf));
}

namespace {

// Shows one account with its two forms, for a new password and for removal. The name comes from
// the request, so it is looked up first; for an unknown one the reply is a 404, and the notice is
// dropped.
Reply AccountPageWith(Call& call, const std::string& name, const std::string& notice) {
  Store& store = call.app.store;
  const std::string& csrf = call.Asker().csrf;
  std::optional<std::string> role;
  std::vector<std::string> others;
  // One pass finds the account's role and those who could take over its classes. With teachers
  // Anna and Bert and admin Chris, Anna's page offers Bert only: not herself, and not an admin.
  for (const auto& [n, r] : store.Accounts()) {
    if (n == name) role = r;
    if (n != name && r == "teacher") others.push_back(n);
  }
  if (!role)
    return Html(http::status::not_found,
                PageHtml("Niet gevonden", "<p>Dit account is er niet.</p><p><a href=\"/leraar/\">Terug</a></p>",
                         call.who, csrf));
  // Already escaped, so not to be escaped again below. Whether it is empty also decides if the
  // form asks for a successor.
  std::string classes;
  for (const auto& c : store.AllClasses())
    if (c.teacher == name) classes += (classes.empty() ? "" : ", ") + HtmlEscape(c.name);
  // In both forms, so that the handlers, which read naam from the form, act on the account this
  // page shows.
  const std::string hiddenName = "<input type=\"hidden\" name=\"naam\" value=\"" + HtmlEscape(name) + "\">";
  std::string body = Notice(notice, true) + "<p><a href=\"/leraar/\">Terug naar beheer</a></p>";
  body += "<h2>Nieuw wachtwoord</h2><form method=\"post\" action=\"/leraar/beheer/wachtwoord\" class=\"card\">" +
          Hidden(csrf) + hiddenName +
          "<p><label for=\"wachtwoord\">Nieuw wachtwoord (minstens 8 tekens)</label><input id=\"wachtwoord\" "
          "name=\"wachtwoord\" type=\"password\" autocomplete=\"new-password\" minlength=\"8\" required></p>"
          "<p>Wie met het oude wachtwoord is aangemeld, wordt afgemeld.</p>"
          "<p><button type=\"submit\">Wachtwoord vastleggen</button></p></form>";
  body +=
      "<h2>Account verwijderen</h2><form method=\"post\" action=\"/leraar/beheer/verwijder-leraar\" class=\"card\">" +
      Hidden(csrf) + hiddenName;
  // A successor is asked for only when there are classes to hand over. The first option has an
  // empty value, so required makes the browser insist on a real choice.
  if (!classes.empty()) {
    body += "<p>Klassen van " + HtmlEscape(name) + ": " + classes +
            ".</p><p><label for=\"opvolger\">Deze klassen gaan naar</label><select id=\"opvolger\" name=\"opvolger\" "
            "required><option value=\"\">(kies een leraar)</option>";
    // An option without a value attribute sends its text, so RemoveTeacher receives the account's
    // name.
    for (const auto& o : others) body += "<option>" + HtmlEscape(o) + "</option>";
    body += "</select></p>";
  }
  body +=
      "<p><input type=\"checkbox\" id=\"zeker\" name=\"zeker\" value=\"ja\" required><label for=\"zeker\" "
      "class=\"inline\">Ik weet het zeker: het account " +
      HtmlEscape(name) + " wordt verwijderd.</label></p><p><button type=\"submit\">Verwijderen</button></p></form>";
  return Html(http::status::ok, PageHtml("Account " + name, body, call.who, csrf));
}

// Shared by the plain view and by the handlers that come back to this class. c is the class as the
// request found it; the counts and lists are read anew.
Reply AdminClassPageWith(Call& call, const ClassInfo& c, const std::string& notice) {
  Store& store = call.app.store;
  const std::string& csrf = call.Asker().csrf;
  const std::string base = "/leraar/beheer/klas/" + c.publicId;
  // Asked of the store here, so after a move the page shows the counts without the pupil who left.
  const auto size = store.SizeOf(c.id);
  std::string body = Notice(notice, true) +
                     "<p><a href=\"/leraar/\">Terug naar beheer</a></p><p>Leraar: " + HtmlEscape(c.teacher) + ". " +
                     Plural(size.pupils, "leerling", "leerlingen") + ", " + Plural(size.sessions, "sessie", "sessies") +
                     ".</p>";
  body += "<h2>Hernoemen</h2><form method=\"post\" action=\"" + base + "/hernoemen\" class=\"card\">" + Hidden(csrf) +
          "<p><label for=\"klas\">Nieuwe naam</label><input id=\"klas\" name=\"klas\" required maxlength=\"100\" "
          "value=\"" +
          HtmlEscape(c.name) + "\"></p><p><button type=\"submit\">Hernoemen</button></p></form>";
  const auto pupils = store.Pupils(c.id);
  const auto classes = store.AllClasses();
  // The list includes this class itself, so more than one means there is somewhere to go. Without
  // a pupil or another class the form would have an empty choice.
  if (!pupils.empty() && classes.size() > 1) {
    body += "<h2>Leerling verplaatsen</h2><form method=\"post\" action=\"" + base + "/verplaatsen\" class=\"card\">" +
            Hidden(csrf) + "<p><label for=\"leerling\">Leerling</label><select id=\"leerling\" name=\"leerling\">";
    for (const auto& p : pupils)
      body += "<option value=\"" + HtmlEscape(p.publicId) + "\">" + HtmlEscape(p.name) + "</option>";
    body += "</select></p><p><label for=\"naar\">Naar klas</label><select id=\"naar\" name=\"naar\">";
    // This class is left out as a destination. The teacher's name in brackets tells two classes of
    // the same name apart, as "3b (Anna)" and "3b (Bert)".
    for (const auto& k : classes)
      if (k.id != c.id)
        body +=
            "<option value=\"" + k.publicId + "\">" + HtmlEscape(k.name) + " (" + HtmlEscape(k.teacher) + ")</option>";
    body +=
        "</select></p><p>De code en de sessies gaan mee; de leraar van de nieuwe klas ziet ze daarna.</p>"
        "<p><button type=\"submit\">Verplaatsen</button></p></form>";
  }
  // The counts in this warning are those of the moment the page was built; RemoveClass reports
  // afterwards what the store says is gone.
  body += "<h2>Klas verwijderen</h2><form method=\"post\" action=\"" + base + "/verwijderen\" class=\"card\">" +
          Hidden(csrf) +
          "<p><input type=\"checkbox\" id=\"zeker\" name=\"zeker\" value=\"ja\" required><label "
          "for=\"zeker\" class=\"inline\">Ik weet het zeker: klas " +
          HtmlEscape(c.name) + " wordt gewist, met " + Plural(size.pupils, "leerling", "leerlingen") + ", " +
          Plural(size.sessions, "sessie", "sessies") +
          " en de scorelijst. Dit kan niet ongedaan worden.</label></p>"
          "<p><button type=\"submit\">Verwijderen</button></p></form>";
  return Html(http::status::ok, PageHtml("Klas " + c.name + " beheren", body, call.who, csrf));
}

}  // namespace

// The role is fixed here, so no form field can ask for another one. A Refusal becomes an alert on
// the admin's page; other exceptions pass on to the caller.
Reply AddTeacher(Call& call) {
  const std::string& name = call.form["naam"];
  try {
    call.app.store.AddAccount(name, call.form["wachtwoord"], "teacher");
  } catch (const Refusal& r) {
    return AdminHome(call, r.what(), true);
  }
  return AdminHome(call, "Leraar " + name + " is toegevoegd.", false);
}

Reply AccountPage(Call& call) { return AccountPageWith(call, call.query["naam"], {}); }

// A refusal leads back to the account's page with its reason, to try again there; success goes to
// the overview of all accounts.
Reply SetPassword(Call& call) {
  const std::string& name = call.form["naam"];
  try {
    call.app.store.SetPassword(ActorOf(call), name, call.form["wachtwoord"]);
  } catch (const Refusal& r) {
    return AccountPageWith(call, name, r.what());
  }
  return AdminHome(call, "Het wachtwoord van " + name + " is vernieuwd.", false);
}

Reply RemoveTeacher(Call& call) {
  const std::string& name = call.form["naam"];
  // The browser already insists on the box, but a request can arrive without it; then nothing is
  // changed and the account's page comes up again.
  if (call.form["zeker"] != "ja") return Redirect(AccountLink(name));
  try {
    call.app.store.RemoveAccount(ActorOf(call), name, call.form["opvolger"]);
  } catch (const Refusal& r) {
    return AccountPageWith(call, name, r.what());
  }
  // Not back to the account's page as after a refusal: the account is gone, and that page would
  // answer 404.
  return AdminHome(call, "Het account " + name + " is verwijderd.", false);
}

Reply AdminClassPage(Call& call) { return AdminClassPageWith(call, call.Class(), {}); }

Reply RenameClass(Call& call) {
  const ClassInfo& c = call.Class();
  try {
    call.app.store.RenameClass(ActorOf(call), c.id, call.form["klas"]);
  } catch (const Refusal& r) {
    return AdminClassPageWith(call, c, r.what());
  }
  // c was read before the change and still holds the old name, so the sentence can give both:
  // "Klas 3a heet nu 4a."
  return AdminHome(call, "Klas " + c.name + " heet nu " + call.form["klas"] + ".", false);
}

Reply RemoveClass(Call& call) {
  const ClassInfo& c = call.Class();
  // Without the ticked box nothing is removed. The redirect fetches the page afresh, with current
  // counts in its warning.
  if (call.form["zeker"] != "ja") return Redirect("/leraar/beheer/klas/" + c.publicId);
  // Declared outside the try because the closing message needs it; a refusal returns before it is
  // read.
  Store::ClassSize gone;
  try {
    gone = call.app.store.RemoveClass(ActorOf(call), c.id);
  } catch (const Refusal& r) {
    return AdminClassPageWith(call, c, r.what());
  }
  // c is still in memory after the removal and supplies the name; the numbers come from the
  // removal itself, not from a count made earlier.
  return AdminHome(call,
                   "Klas " + c.name + " is verwijderd, met " + Plural(gone.pupils, "leerling", "leerlingen") + " en " +
                       Plural(gone.sessions, "sessie", "sessies") + ".",
                   false);
}

Reply MovePupil(Call& call) {
  Store& store = call.app.store;
  const ClassInfo& c = call.Class();
  try {
    // Looked up within this class, so the id of a pupil from elsewhere finds nothing here. The
    // form carries public ids; the store's move takes the internal ones.
    const auto p = store.Pupil(c.id, call.form["leerling"]);
    const auto to = store.ClassByPublicId(call.form["naar"]);
    // Thrown inside the try on purpose of sharing the catch below, which puts the text on the
    // class's page like a refusal by the store. It also guards the two dereferences that follow.
    if (!p || !to) throw Refusal(404, "Deze leerling of klas is er niet.");
    store.MovePupil(ActorOf(call), p->id, to->id);
    // Stays on the class the pupil left, ready for the next move; p was read before the move and
    // still has the name.
    return AdminClassPageWith(call, c, p->name + " zit nu in klas " + to->name + ".");
  } catch (const Refusal& r) {
    return AdminClassPageWith(call, c, r.what());
  }
}

}  // namespace klas::teacher
