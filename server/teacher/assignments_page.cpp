// The class's assignments: per assignment who is done, busy, not begun or
// late (from the replayed journals), and a form to set one.
#include <algorithm>

#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/replay/assignments.h"
#include "server/teacher/teacher.h"

namespace klas {
// Shows a teacher how far the pupils are with each assignment of a class, and handles the forms
// that add or remove one. Assignments, pupils and sessions come from the store and are joined with
// the replayed report into rows of progress, which are then counted. Adding turns the posted
// fields into an Assignment, has it checked, and only then stores it. A refused form comes back as
// the same page with a notice and status 400; otherwise adding and removing end in a redirect to
// the list, which reads the store afresh.
std::string ClassNav(const ClassInfo& c, std::string_view current);
}  // namespace klas

namespace klas::teacher {
namespace {

// Year-month-day is the form an HTML date input takes as its value and sends back, so this string
// can fill the form and also stand in for an empty start date.
std::string Today() { return LocalText(NowMs(), "%Y-%m-%d"); }

// Gives -1 for anything but one to four digits: "12" gives 12, while "", "-5", "3x" and "12345"
// give -1. The length limit also keeps std::stoi within the range of int.
int Number(const std::string& text) {
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return -1;
  return std::stoi(text);
}

// Value and text go into the markup unescaped, so callers must pass text that needs no escaping;
// the calls below pass literals.
std::string Option(const std::string& value, const std::string& text, bool selected = false) {
  return "<option value=\"" + value + "\"" + (selected ? " selected" : "") + ">" + text + "</option>";
}

// Serves both the plain visit and the refused form. The alert flag sets the role of the notice as
// well as the status of the reply.
Reply AssignmentsPageWith(Call& call, const std::string& notice, bool alert) {
  const ClassInfo& c = call.Class();
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string& csrf = call.Asker().csrf;
  Store& store = call.app.store;
  const std::string today = Today();
  std::string body = ClassNav(c, "opdrachten");
  if (!notice.empty()) {
    body +=
        std::string("<p role=\"") + (alert ? "alert" : "status") + "\" class=\"notice\">" + HtmlEscape(notice) + "</p>";
  }
  const auto all = store.Assignments(c.id);
  const auto pupils = store.Pupils(c.id);
  if (all.empty()) {
    body += "<p>Deze klas heeft nog geen opdrachten.</p>";
  } else {
    // Fetched once and shared by the assignments in the loop; a class without assignments skips
    // this work.
    const auto report = call.app.reports.Class(store, c);
    const auto sessions = store.Sessions(c.id);
    for (const Assignment& a : all) {
      const auto rows = ProgressOf(*report, pupils, sessions, a, today);
      int done = 0, started = 0, none = 0, late = 0;
      for (const auto& p : rows) {
        // The flags add up as 0 or 1. Late is counted beside the other states, not instead of
        // them: a pupil who has begun, is not done and is late adds one to "bezig" and one to "te
        // laat".
        done += p.done;
        started += !p.done && p.started;
        none += !p.started;
        late += p.late;
      }
      const std::string id = std::to_string(a.id);
      body += "<section class=\"assignment\" aria-labelledby=\"opdracht-" + id + "\"><h2 id=\"opdracht-" + id + "\">" +
              HtmlEscape(AssignmentText(a)) + ", vóór " + HtmlEscape(DayText(a.due, today)) + "</h2><p>Vanaf " +
              HtmlEscape(DayText(a.from, today)) + (a.pupils.empty() ? ", voor de hele klas" : "") +
              ". <span class=\"counts\">Klaar: " + std::to_string(done) + ", bezig: " + std::to_string(started) +
              ", niet begonnen: " + std::to_string(none) + ", te laat: " + std::to_string(late) +
              "</span></p><table><caption class=\"visually-hidden\">Wie hoe ver is</caption><thead><tr><th "
              "scope=\"col\">Leerling</th><th scope=\"col\">Voortgang</th><th scope=\"col\">Stand</th></tr></thead>"
              "<tbody>";
      for (const auto& p : rows) {
        // Done is tested before started, so a finished pupil is "klaar" and not "bezig". Late is
        // added as a second word, which gives for instance "bezig te-laat".
        body += "<tr data-state=\"" +
                std::string(p.done      ? "klaar"
                            : p.started ? "bezig"
                                        : "niet-begonnen") +
                (p.late ? " te-laat" : "") + "\"><td>" + HtmlEscape(p.pupil->name) + "</td><td>" +
                HtmlEscape(ProgressText(a, p)) + "</td><td>" + HtmlEscape(StateText(p)) + "</td></tr>";
      }
      body += "</tbody></table><form method=\"post\" action=\"" + base + "/opdrachten/" + id + "/verwijderen\">" +
              Hidden(csrf) + "<p><button type=\"submit\">Opdracht verwijderen</button></p></form></section>";
    }
  }
  body += "<h2>Opdracht geven</h2><form method=\"post\" action=\"" + base + "/opdrachten\" class=\"card\">" +
          Hidden(csrf) + "<p><label for=\"soort\">Wat</label><select id=\"soort\" name=\"soort\">" +
          Option("keer", "een oefening een aantal keer") + Option("score", "een oefening tot een score") +
          Option("toets", "de theorietoets, minstens zoveel goed") + Option("niveau", "Zakreken tot een niveau") +
          "</select></p><p><label for=\"oefening\">Oefening (bij een oefening)</label><select id=\"oefening\" "
          "name=\"oefening\">" +
          Option("1", "1") + Option("2", "2") + Option("3", "3") + Option("4", "4") +
          "</select></p><p><label for=\"doel\">Aantal keer, score, aantal goed of niveau</label><input id=\"doel\" "
          "name=\"doel\" type=\"number\" min=\"1\" max=\"100\" required></p><p><label for=\"vanaf\">Vanaf</label>"
          "<input id=\"vanaf\" name=\"vanaf\" type=\"date\" value=\"" +
          today +
          "\" required></p><p><label for=\"voor\">Af op of vóór</label><input id=\"voor\" name=\"voor\" "
          "type=\"date\" required></p>";
  if (!pupils.empty()) {
    body += "<fieldset><legend>Voor wie (niemand aangevinkt: de hele klas)</legend>";
    for (const PupilInfo& p : pupils) {
      // The boxes share one field name, so the browser sends a separate "leerling" field for each
      // ticked pupil and none at all when the whole class is meant.
      body += "<p><input type=\"checkbox\" id=\"l-" + p.publicId + "\" name=\"leerling\" value=\"" + p.publicId +
              "\"><label for=\"l-" + p.publicId + "\" class=\"inline\">" + HtmlEscape(p.name) + "</label></p>";
    }
    body += "</fieldset>";
  }
  body += "<p><button type=\"submit\">Opdracht geven</button></p></form>";
  return Html(alert ? http::status::bad_request : http::status::ok,
              PageHtml("Opdrachten " + c.name, body, call.who, csrf));
}

}  // namespace

Reply AssignmentsPage(Call& call) { return AssignmentsPageWith(call, {}, false); }

Reply AddAssignment(Call& call) {
  const ClassInfo& c = call.Class();
  Assignment a;
  const std::string& kind = call.form["soort"];
  // An unknown or absent choice becomes an empty kind, which is left to CheckAssignment below.
  a.kind = kind == "keer"     ? "times"
           : kind == "score"  ? "score"
           : kind == "toets"  ? "quiz"
           : kind == "niveau" ? "level"
                              : "";
  // The form sends its exercise choice with every kind, so it is read only for the two kinds that
  // are about an exercise.
  if (a.kind == "times" || a.kind == "score") a.exercise = Number(call.form["oefening"]);
  a.goal = Number(call.form["doel"]);
  a.from = call.form["vanaf"].empty() ? Today() : call.form["vanaf"];
  a.due = call.form["voor"];
  // A form's repeated fields arrive joined (ParseParams keeps the last):
  // the pupils come from the raw body.
  const auto pupils = call.app.store.Pupils(c.id);
  for (const auto& field : ParseParamList(call.req.msg.body())) {
    if (field.first != "leerling") continue;
    const std::string& value = field.second;
    // The lookup covers this class's pupils only, so one id from elsewhere refuses the whole form.
    // The assignment keeps the internal id, not the public one from the form.
    const auto it = std::find_if(pupils.begin(), pupils.end(), [&](const PupilInfo& p) { return p.publicId == value; });
    if (it == pupils.end()) return AssignmentsPageWith(call, "Deze leerling is er niet.", true);
    a.pupils.push_back(it->id);
  }
  try {
    CheckAssignment(a);
  } catch (const Refusal& r) {
    return AssignmentsPageWith(call, r.what(), true);
  }
  // Each refusal above returns before this line, so a refused form leaves the store as it was.
  call.app.store.AddAssignment(c.id, a);
  return Redirect("/leraar/klas/" + c.publicId + "/opdrachten");
}

Reply RemoveAssignment(Call& call) {
  const int id = Number(call.Param("assignment"));
  call.app.store.RemoveAssignment(call.Class().id, id);
  return Redirect("/leraar/klas/" + call.Class().publicId + "/opdrachten");
}

}  // namespace klas::teacher
