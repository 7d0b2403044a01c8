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

#include "server/app.h"
#include "server/replay/learn_worker.h"

namespace klas {
namespace json = boost::json;

namespace {

std::string Scripts(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* n : names) out += "<script src=\"" + std::string(n) + "\" defer></script>";
  return out;
}

// Replays made whole, kept while their journal has not grown.
struct Replayed {
  int lines = 0;
  std::vector<report::LiveEvent> events;
};
std::mutex replayedMutex;
std::map<std::string, Replayed> replayed;

std::string PageShell(const std::string& title, const std::string& body, const std::optional<Who>& who,
                      const std::string& scripts) {
  std::string page = PageHtml(title, body, who, who->csrf);
  const size_t head = page.find("</head>");
  page.insert(head, "<link rel=\"stylesheet\" href=\"/leraar/dashboard.css\">" + scripts);
  return page;
}

}  // namespace

std::optional<SessionInfo> SessionOf(Store& store, const ClassInfo& c, const std::string& id) {
  for (const SessionInfo& s : store.Sessions(c.id)) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

std::string ClassNav(const ClassInfo& c, std::string_view current) {
  const std::string base = "/leraar/klas/" + c.publicId;
  struct Item {
    const char* key;
    std::string href;
    const char* text;
  };
  const Item items[] = {{"live", base + "/live", "Live"},
                        {"voortgang", base + "/voortgang", "Voortgang"},
                        {"fouten", base + "/fouten", "Fouten van de klas"},
                        {"leerlingen", base, "Leerlingen en codes"}};
  std::string out = "<nav class=\"class-nav\" aria-label=\"Klas " + HtmlEscape(c.name) + "\"><ul>";
  for (const Item& i : items) {
    out += "<li><a href=\"" + i.href + "\"" + (current == i.key ? " aria-current=\"page\"" : "") + ">" + i.text +
           "</a></li>";
  }
  return out + "</ul></nav>";
}

std::optional<Reply> App::DashboardAsset(const Call& call) {
  static const std::map<std::string, std::string> assets = {{"/leraar/dashboard.js", "text/javascript; charset=utf-8"},
                                                            {"/leraar/dashboard.css", "text/css; charset=utf-8"},
                                                            {"/leraar/kijk.js", "text/javascript; charset=utf-8"}};
  const auto it = assets.find(call.path);
  if (it == assets.end()) return std::nullopt;
  std::ifstream in(std::filesystem::path(options_.webDir) / call.path.substr(1), std::ios::binary);
  if (!in) return Error(http::status::not_found, "Dit bestand ontbreekt (make web maakt het).");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, it->second);
  r.res.set(http::field::cache_control, "no-cache");
  r.res.body() = bytes.str();
  return r;
}

std::optional<Reply> App::DashboardPage(Call& call, const ClassInfo& c, const std::string& action) {
  if (call.req.msg.method() != http::verb::get) return std::nullopt;
  const std::string base = "/leraar/klas/" + c.publicId;
  if (action == "live") {
    std::string body = ClassNav(c, "live") +
                       "<p id=\"live-status\" role=\"status\" class=\"live-status\">Verbinden&hellip;</p>"
                       "<p id=\"help-summary\" class=\"help-summary\" aria-live=\"polite\"></p>"
                       "<ul id=\"tiles\" class=\"tiles\" data-class=\"" +
                       c.publicId + "\" data-base=\"" + base + "\" aria-label=\"Leerlingen van de klas\">";
    for (const PupilInfo& p : store_.Pupils(c.id)) {
      body += "<li class=\"tile\" data-pupil=\"" + HtmlEscape(p.publicId) + "\"><h2 class=\"name\">" +
              HtmlEscape(p.name) + "</h2><p class=\"doing\">niet bezig</p></li>";
    }
    body += "</ul>";
    return Html(http::status::ok,
                PageShell("Klas " + c.name + " live", body, call.who, Scripts({"/leraar/dashboard.js"})));
  }
  if (action == "meekijken" || action == "sessie") {
    const std::string id = Segment(call.path, 5);
    std::optional<SessionInfo> session;
    std::optional<PupilInfo> pupil;
    if (action == "meekijken") {
      pupil = store_.Pupil(c.id, id);
      if (pupil) {
        // The session the tile shows (?sessie=), else the pupil's latest.
        const auto sessions = store_.Sessions(c.id, pupil->id);
        const auto asked = call.query.find("sessie");
        for (const SessionInfo& s : sessions) {
          if (asked != call.query.end() && s.id == asked->second) session = s;
        }
        if (!session && !sessions.empty()) {
          session = *std::max_element(sessions.begin(), sessions.end(),
                                      [](const auto& a, const auto& b) { return a.updatedMs < b.updatedMs; });
        }
      }
    } else {
      session = SessionOf(store_, c, id);
      if (session) pupil = store_.Pupil(c.id, session->pupilPublicId);
    }
    if (!pupil) {
      return Html(http::status::not_found,
                  PageHtml("Niet gevonden", "<p>Deze leerling of sessie is er niet.</p>", call.who, call.who->csrf));
    }
    const bool live = action == "meekijken";
    store_.LogAccess(call.who->accountId, pupil->id,
                     live ? "meegekeken" : "sessie " + (session ? session->id : std::string("-")) + " bekeken");
    const std::string title = (live ? "Meekijken met " : "Sessie van ") + pupil->name;
    std::string body = ClassNav(c, "") + "<p><a href=\"" + base + "/leerling/" + pupil->publicId + "\">" +
                       HtmlEscape(pupil->name) + "</a>" +
                       (session ? ", sessie van " + UtcMinute(session->startedMs) : std::string()) + "</p>";
    if (!session) {
      body += "<p>" + HtmlEscape(pupil->name) + " heeft nog geen sessie.</p>";
      return Html(http::status::ok, PageShell(title, body, call.who, ""));
    }
    const std::string api = "/api/klas/" + c.publicId + "/sessie/" + session->id;
    body += "<div id=\"watch\" class=\"watch\" data-mode=\"" + std::string(live ? "live" : "replay") +
            "\" data-journal=\"" + api + (live ? "/live" : "/bekijken") +
            "\">"
            "<canvas id=\"screen\" width=\"720\" height=\"400\" tabindex=\"0\" aria-label=\"Het scherm van " +
            HtmlEscape(pupil->name) + ", zoals de leerling het " + (live ? "nu ziet" : "zag") +
            "\"></canvas><p id=\"watch-status\" role=\"status\" class=\"watch-status\">Laden&hellip;</p>";
    if (!live) {
      body +=
          "<div class=\"controls\" role=\"group\" aria-label=\"Afspelen\">"
          "<button type=\"button\" id=\"pause\" aria-pressed=\"false\">Pauze</button>"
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
  return std::nullopt;
}

std::optional<Reply> App::DashboardApi(Call& call) {
  const std::string& path = call.path;
  if (call.req.msg.method() != http::verb::get) return std::nullopt;
  if (path == "/api/meekijken") {
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "text/event-stream");
    const std::string pupil = call.who->pupilPublicId;
    r.stream = [this, pupil](std::shared_ptr<Sink> sink) { hub_.WatchWatched(pupil, sink); };
    return r;
  }
  // /api/klas/CLASS/sessie/SESSION/(live | bekijken)
  if (!path.starts_with("/api/klas/") || Segment(path, 4) != "sessie" || Segment(path, 6).empty()) return std::nullopt;
  const auto c = OwnClass(call, Segment(path, 3));
  if (!c) return Error(http::status::not_found, "Deze klas is er niet, of niet van jou.");
  const auto session = SessionOf(store_, *c, Segment(path, 5));
  if (!session) return Error(http::status::not_found, "Deze sessie is er niet.");
  const auto pupil = store_.Pupil(c->id, session->pupilPublicId);
  const std::string tail = Segment(path, 6);
  if (tail == "live") {
    if (pupil) store_.LogAccess(call.who->accountId, pupil->id, "meegekeken");
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "text/event-stream");
    r.stream = [this, klas = *c, id = session->id, p = session->pupilPublicId](std::shared_ptr<Sink> sink) {
      hub_.WatchSession(klas, id, p, sink);
    };
    return r;
  }
  if (tail != "bekijken") return Error(http::status::not_found, "Deze opdracht kent de server niet.");
  if (pupil) store_.LogAccess(call.who->accountId, pupil->id, "sessie " + session->id + " bekeken");
  const std::string text = store_.Journal(session->id).value_or("");
  json::array lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  // The wrong steps' moments, from the program's own replay of the journal.
  std::vector<report::LiveEvent> events;
  {
    std::lock_guard lock(replayedMutex);
    const auto it = replayed.find(session->id);
    if (it != replayed.end() && it->second.lines == session->lines) events = it->second.events;
  }
  if (events.empty()) {
    ReplayWhole(ThisProgram(), text + "\n", &events);
    std::lock_guard lock(replayedMutex);
    if (replayed.size() > 1000) replayed.clear();
    replayed[session->id] = Replayed{session->lines, events};
  }
  json::array wrong;
  for (const report::LiveEvent& e : events) {
    if ((e.kind == LearningEventKind::StepJudged || e.kind == LearningEventKind::QuizAnswered) && !e.right) {
      wrong.emplace_back(json::object{
          {"at", e.atMs},
          {"exercise", e.exercise},
          {"text", e.kind == LearningEventKind::QuizAnswered
                       ? std::string("theorietoets, vraag ") + std::to_string(e.step)
                       : "oefening " + std::to_string(e.exercise) + ": " + std::string(WordsOf(e.mistake).dutch)}});
    }
  }
  json::object o{{"session", session->id},
                 {"pupil", pupil ? pupil->name : std::string()},
                 {"lines", lines},
                 {"wrong", wrong},
                 {"lengthMs", session->lengthMs}};
  return Json(http::status::ok, json::serialize(o));
}

}  // namespace klas
