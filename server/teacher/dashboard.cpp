// The teacher's dashboard: the class live (a tile per pupil), looking along
// with a pupil (meekijken) and any session watched again. The pages are
// plain HTML; their scripts (web/leraar/, built into the page's folder)
// draw the tiles from the server's event stream and the screens with the
// program itself (weeg.wasm) replaying the journal: only journal lines
// cross the network. Every view of a pupil's data goes to the access log.
#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/report.h"
#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/replay/replay_service.h"
#include "server/replay/live_hub.h"
#include "server/teacher/aliases.h"
#include "server/teacher/teacher.h"

namespace klas {

// Serves the teacher's live view of a class, the view of one pupil's screen, and the data behind
// both. The page handlers write HTML with the ids and addresses that the scripts need in data
// attributes; the JSON, journal and stream handlers answer separately. Live data goes through a
// Sink that is handed to the hub, while a finished session is sent as its journal lines together
// with the wrong steps found by replaying it. The handlers take the class, pupil and session from
// the Call and keep no state here; what lasts lives in the store, the hub and the report service.
std::string ClassNav(const ClassInfo& c, std::string_view current) {
  const std::string base = "/leraar/klas/" + c.publicId;
  struct Item {
    const char* key;
    std::string href;
    const char* text;
  };
  // The keys are what callers pass as current: "live" marks the first item, and a key that is not
  // in the list, such as the empty one from Watching, marks none. The pupils' page is the class's
  // own address, without a suffix.
  const Item items[] = {{"live", base + "/live", "Live"},
                        {"voortgang", base + "/voortgang", "Voortgang"},
                        {"fouten", base + "/fouten", "Fouten van de klas"},
                        {"opdrachten", base + "/opdrachten", "Opdrachten"},
                        {"leerlingen", base, "Leerlingen en codes"}};
  std::string out = "<nav class=\"class-nav\" aria-label=\"Klas " + HtmlEscape(c.name) + "\"><ul>";
  for (const Item& i : items) {
    out += "<li><a href=\"" + i.href + "\"" + (current == i.key ? " aria-current=\"page\"" : "") + ">" + i.text +
           "</a></li>";
  }
  return out + "</ul></nav>";
}

namespace teacher {
namespace json = boost::json;

namespace {

// The teacher's scripts are ES modules (deferred as such); the watch view
// takes the program's bridge from the page's own js/.
std::string Scripts(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) out += "<script type=\"module\" src=\"" + std::string(n) + "\"></script>";
  return out;
}

// The parameter is optional but must hold a value here, since its CSRF token is read without a
// check.
std::string PageShell(const std::string& title, const std::string& body, const std::optional<Who>& who,
                      const std::string& scripts) {
  std::string page = PageHtml(title, body, who, who->csrf);
  // The style sheet and scripts are put in just before the head closes. This relies on PageHtml
  // writing that exact tag: if it were not found, insert would throw std::out_of_range.
  const size_t head = page.find("</head>");
  page.insert(head, "<link rel=\"stylesheet\" href=\"/leraar/dashboard.css\">" + scripts);
  return page;
}

// A page of the dashboard: the pupil's session and its pupil, or the
// pupil's latest session (or the one ?sessie= names of theirs).
std::optional<SessionInfo> LatestOf(Call& call) {
  const auto sessions = call.app.store.Sessions(call.Class().id, call.Pupil().id);
  const auto asked = call.query.find("sessie");
  // The search runs over this pupil's sessions only, so an id that belongs to someone else matches
  // nothing and falls through to the latest session.
  for (const SessionInfo& s : sessions) {
    if (asked != call.query.end() && s.id == asked->second) return s;
  }
  if (sessions.empty()) return std::nullopt;
  // Latest means last updated, not last started: with updatedMs of 1000, 3000 and 2000 the second
  // is chosen. The list is known to be non-empty here, so the iterator may be dereferenced.
  return *std::max_element(sessions.begin(), sessions.end(),
                           [](const auto& a, const auto& b) { return a.updatedMs < b.updatedMs; });
}

// Shared by the live view and the replay. The live flag picks the title, the address of the
// journal and whether the playing controls are written; a pupil without a session gets a short
// page with no script.
Reply Watching(Call& call, const std::optional<SessionInfo>& session, bool live) {
  const ClassInfo& c = call.Class();
  const PupilInfo& pupil = call.Pupil();
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::string title = (live ? "Meekijken met " : "Sessie van ") + pupil.name;
  std::string body = ClassNav(c, "") + "<p><a href=\"" + base + "/leerling/" + pupil.publicId + "\">" +
                     HtmlEscape(pupil.name) + "</a>" +
                     (session ? ", sessie van " + LocalMinute(session->startedMs) : std::string()) + "</p>";
  if (!session) {
    body += "<p>" + HtmlEscape(pupil.name) + " heeft nog geen sessie.</p>";
    return Html(http::status::ok, PageShell(title, body, call.who, ""));
  }
  // The two modes read from different addresses under the same session: "/live" for the stream and
  // "/bekijken" for the whole journal with its wrong steps.
  const std::string api = "/api/klas/" + c.publicId + "/sessie/" + session->id;
  // The script learns its mode and its source from these attributes, so the names data-mode and
  // data-journal and the element ids must change together with kijk.js.
  body += "<div id=\"watch\" class=\"watch\" data-mode=\"" + std::string(live ? "live" : "replay") +
          "\" data-journal=\"" + api + (live ? "/live" : "/bekijken") +
          "\">"
          "<canvas id=\"screen\" width=\"720\" height=\"400\" tabindex=\"0\" aria-label=\"Het scherm van " +
          HtmlEscape(pupil.name) + ", zoals de leerling het " + (live ? "nu ziet" : "zag") +
          "\"></canvas><p id=\"watch-status\" role=\"status\" class=\"watch-status\">Laden&hellip;</p>";
  // Only a replay can be paused, sped up or searched, so the live view leaves the controls out.
  if (!live) {
    body +=
        "<div class=\"controls\" role=\"group\" aria-label=\"Afspelen\">"
        "<button type=\"button\" id=\"pause\" aria-pressed=\"true\">Verder</button>"
        "<label for=\"speed\">Snelheid</label><select id=\"speed\">"
        "<option value=\"1\" selected>1x</option><option value=\"2\">2x</option><option value=\"4\">4x</option>"
        "<option value=\"8\">8x</option><option value=\"16\">16x</option></select>"
        "<button type=\"button\" id=\"next-wrong\">Volgende fout</button>"
        "<label for=\"position\">Positie</label><input type=\"range\" id=\"position\" min=\"0\" max=\"0\" "
        "step=\"100\" value=\"0\" aria-valuetext=\"0 min 0 s\">"
        "<output id=\"clock\" for=\"position\">0 min 0 s</output></div>"
        "<p class=\"hint\">Spatie: pauze. Pijltjes op de positiebalk: verder of terug.</p>";
  }
  body += "</div>";
  return Html(http::status::ok, PageShell(title, body, call.who, Scripts({"/leraar/kijk.js"})));
}

// The reply carries headers and a function instead of a body; the function is given the Sink to
// write events to. It can run after the handler has returned, so whatever it captures must not
// depend on the Call.
Reply Stream(std::function<void(std::shared_ptr<Sink>)> attach) {
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "text/event-stream");
  r.res.set(http::field::cache_control, "no-store");
  // Handed over by move, as the reply is from here on the owner of the function and its captured
  // copies.
  r.stream = std::move(attach);
  return r;
}

}  // namespace

Reply LivePage(Call& call) {
  const ClassInfo& c = call.Class();
  const std::string base = "/leraar/klas/" + c.publicId;
  const std::vector<PupilInfo> pupils = call.app.store.Pupils(c.id);
  std::string body = ClassNav(c, "live");
  if (pupils.empty()) {
    body += "<p class=\"notice\">Deze klas heeft nog geen leerlingen. Voeg ze toe op <a href=\"" + base +
            "#namen\">Leerlingen en codes</a>; daar maak je ook hun aanmeldkaarten.</p>";
  }
  // Projectie: aliases in place of the names, for the class to see.
  const bool projection = call.query.count("projectie") && call.query["projectie"] == "1";
  // Made from the same list that the tiles are drawn from. The tiles look their alias up with
  // at(), which throws for a pupil who is missing from the map.
  const auto aliases = Aliases(pupils);
  const std::string projectionSwitch = projection
                                           ? "<p class=\"projection\"><a href=\"" + base +
                                                 "/live\">Namen tonen (projectie uit)</a> &middot; <a href=\"" + base +
                                                 "/voortgang?projectie=1\">Voortgang</a> &middot; <a href=\"" + base +
                                                 "/fouten?projectie=1\">Fouten</a> (zonder namen)</p>"
                                           : "<p class=\"projection\"><a href=\"" + base +
                                                 "/live?projectie=1\">Projectie: dieren in plaats van namen</a></p>";
  // The button sends the state to go to, not a request to switch: a paused class gets "uit", a
  // running one "aan". Sending the same form twice therefore ends in the same state.
  const bool paused = call.app.store.Paused(c.id);
  const std::string pause =
      "<form method=\"post\" action=\"" + base + "/pauze\" class=\"pause\">" + Hidden(call.Asker().csrf) +
      "<input type=\"hidden\" name=\"pauze\" value=\"" + (paused ? "uit" : "aan") + "\">" +
      (paused ? "<span role=\"status\">De les is gepauzeerd.</span> " : "") + "<button type=\"submit\">" +
      (paused ? "Verder voor iedereen" : "Pauze voor iedereen") + "</button></form>";
  body +=
      "<div class=\"live-line\"><p id=\"live-status\" role=\"status\" class=\"live-status\">Verbinden&hellip;</p>"
      "<p class=\"help-rule\"><label for=\"help-rule\">Heeft hulp nodig bij</label>"
      "<select id=\"help-rule\"><option value=\"vast\">3 fouten op rij of 2 minuten geen toets</option>"
      "<option value=\"vaardigheid\">een vaardigheid die &ldquo;nog niet&rdquo; blijft</option>"
      "<option value=\"beide\">een van beide</option></select></p>"
      "<p class=\"help-rule\"><label for=\"volgorde\">Volgorde</label><select id=\"volgorde\">"
      "<option value=\"naam\">op naam</option><optgroup label=\"wie wacht het langst\">"
      "<option value=\"toets\">sinds de laatste toets</option><option value=\"herstel\">sinds goed na fout</option>"
      "<option value=\"hulp\">sinds hulp nodig</option></optgroup></select></p>"
      "<p id=\"help-summary\" class=\"help-summary\" aria-live=\"polite\"></p>" +
      pause + projectionSwitch + "</div><ul id=\"tiles\" class=\"tiles\" data-class=\"" + c.publicId +
      "\" data-base=\"" + base + "\"" + (projection ? " data-projection=\"1\"" : "") +
      " aria-label=\"Leerlingen van de klas\">";
  for (const PupilInfo& p : pupils) {
    const std::string& alias = aliases.at(p.publicId);
    // The alias is put in data-alias in both modes, but the heading shows only one of the two, so
    // with projection on the name is not in the tile's markup. The text "niet bezig" is the tile's
    // starting state.
    body += "<li class=\"tile\" data-pupil=\"" + HtmlEscape(p.publicId) + "\" data-alias=\"" + HtmlEscape(alias) +
            "\"><h2 class=\"name\">" + HtmlEscape(projection ? alias : p.name) +
            "</h2><p class=\"doing\">niet bezig</p></li>";
  }
  body += "</ul>";
  return Html(http::status::ok,
              PageShell("Klas " + c.name + " live", body, call.who, Scripts({"/leraar/dashboard.js"})));
}

Reply SetPause(Call& call) {
  // Any value other than "aan", a missing one included, ends the pause.
  call.app.store.SetPaused(call.Class().id, call.form["pauze"] == "aan");
  return Redirect("/leraar/klas/" + call.Class().publicId + "/live");
}

// The session is looked up anew on each visit, so without ?sessie= the page opens on the one that
// was updated last.
Reply WatchPage(Call& call) { return Watching(call, LatestOf(call), true); }

// Here the session comes from the Call itself, so the page stays with that one session.
Reply ReplayPage(Call& call) { return Watching(call, call.Session(), false); }

Reply ClassesApi(Call& call) {
  json::array classes;
  // Asks the store by the asker's account, so the list holds that account's classes. The id given
  // out is the public one, as the page addresses use.
  for (const auto& c : call.app.store.ClassesOf(call.Asker().accountId)) {
    classes.push_back(
        json::object{{"id", c.publicId}, {"name", c.name}, {"pupils", c.pupils}, {"anonymous", c.anonymous}});
  }
  return Json(http::status::ok, json::serialize(json::object{{"classes", classes}}));
}

Reply ClassApi(Call& call) {
  const ClassInfo& c = call.Class();
  json::array pupils, sessions;
  for (const auto& p : call.app.store.Pupils(c.id)) {
    pupils.push_back(
        json::object{{"id", p.publicId}, {"name", p.name}, {"sessions", p.sessions}, {"lastSeenMs", p.lastSeenMs}});
  }
  // The sessions of the whole class come in one flat list; a session's "pupil" equals the "id" of
  // an entry in the pupils list, and that is how the two are joined.
  for (const auto& s : call.app.store.Sessions(c.id)) {
    sessions.push_back(json::object{{"id", s.id},
                                    {"pupil", s.pupilPublicId},
                                    {"startedMs", s.startedMs},
                                    {"updatedMs", s.updatedMs},
                                    {"lines", s.lines},
                                    {"lengthMs", s.lengthMs},
                                    {"source", s.source}});
  }
  return Json(http::status::ok, json::serialize(json::object{{"id", c.publicId},
                                                             {"name", c.name},
                                                             {"anonymous", c.anonymous},
                                                             {"pupils", pupils},
                                                             {"sessions", sessions}}));
}

Reply ClassLive(Call& call) {
  // The hub and the lines are captured by reference and so must outlive the stream, while the
  // class is copied because the Call need not. Both sources write to the same sink, so its events
  // come mixed.
  return Stream([&hub = call.app.hub, &lines = call.app.lines, klas = call.Class()](const std::shared_ptr<Sink>& sink) {
    hub.WatchClass(klas, sink);  // the tiles
    lines.Watch(klas.id, sink);
  });
}

Reply SessionJournal(Call& call) {
  // A journal that is absent gives a 404 here, whereas the replay below treats it as an empty
  // text.
  const auto text = call.app.store.Journal(call.Session().id);
  if (!text) return Error(http::status::not_found, "Deze sessie is er niet.");
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "text/plain; charset=utf-8");
  r.res.body() = *text;
  return r;
}

Reply SessionLive(Call& call) {
  // The session is copied into the function for the same reason as the class: it is still needed
  // when the stream is attached.
  return Stream([&hub = call.app.hub, klas = call.Class(), s = call.Session()](const std::shared_ptr<Sink>& sink) {
    hub.WatchSession(klas, s.id, s.pupilPublicId, sink);
  });
}

Reply SessionReplay(Call& call) {
  const SessionInfo& session = call.Session();
  const PupilInfo& pupil = call.Pupil();
  const std::string text = call.app.store.Journal(session.id).value_or("");
  json::array lines;
  // Splits on newlines without an empty last line: "ab\ncd\n" gives "ab" at 0 to 2 and "cd" at 3
  // to 5, then pos is 6, the size, and the loop ends. A last line without a newline runs to the
  // end of the text, and empty lines in between are kept.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  // The wrong steps' moments, from the replay the service keeps of the journal.
  const auto replayed = call.app.reports.Session(call.app.store, call.Class(), session);
  json::array wrong;
  for (const report::Step& step : replayed->steps) {
    if (step.right) continue;
    // Exercise 0 is the quiz and is told by its question number; the others are told by the
    // exercise's name and the Dutch words for the mistake. The moment is in milliseconds, like
    // lengthMs below.
    wrong.emplace_back(json::object{
        {"at", step.atMs},
        {"exercise", step.exercise},
        {"text", step.exercise == 0
                     ? report::ExerciseName(0) + ", vraag " + std::to_string(step.step)
                     : report::ExerciseName(step.exercise) + ": " + std::string(WordsOf(step.mistake).dutch)}});
  }
  // The length is the one the store holds for the session, not one worked out from the lines or
  // the replay.
  json::object o{{"session", session.id},
                 {"pupil", pupil.name},
                 {"lines", lines},
                 {"wrong", wrong},
                 {"lengthMs", session.lengthMs}};
  return Json(http::status::ok, json::serialize(o));
}

}  // namespace teacher
}  // namespace klas
