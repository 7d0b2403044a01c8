#include <sodium.h>

#include <algorithm>
#include <boost/json.hpp>
#include <boost/url.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server/app.h"
#include "server/http/reply.h"
#include "server/store/secrets.h"

namespace klas {
namespace json = boost::json;
namespace urls = boost::urls;

namespace {

constexpr size_t MaxLines = 1000;
constexpr size_t MaxLineBytes = 64 * 1024;

bool DecodeBase64(std::string_view text, std::string* out) {
  out->assign(text.size(), '\0');
  size_t size = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out->data()), out->size(), text.data(), text.size(), "\n\r ",
                        &size, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  out->resize(size);
  return true;
}

bool ValidSessionId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

json::object WhoJson(const Who& w) {
  json::object o;
  o["role"] = w.role;
  if (w.role == "pupil") {
    o["pupil"] = json::object{{"id", w.pupilPublicId}, {"name", w.name}, {"class", w.className}};
    // Signed in through the school: the journals carry its pseudonym.
    if (!w.subject.empty()) o["pupil"].as_object()["journalId"] = w.subject;
  } else {
    o["name"] = w.name;
  }
  o["csrf"] = w.csrf;
  return o;
}

}  // namespace

App::App(Store& store, AppOptions options)
    : store_(store),
      options_(std::move(options)),
      byAddress_(20, std::chrono::seconds(300)),
      byAccount_(5, std::chrono::seconds(900)),
      hub_(store) {
  if (options_.school.Enabled())
    school_ = std::make_unique<SchoolSignIn>(
        store_, std::make_unique<oidc::Client>(options_.school, oidc::CurlHttp()),
        [](const std::string& title, const std::string& body) { return PageHtml(title, body, std::nullopt); });
  store_.OnNews([this](const LineNews& n) {
    std::vector<std::shared_ptr<Sink>> sinks;
    {
      std::lock_guard lock(liveMutex_);
      auto it = live_.find(n.classId);
      if (it == live_.end()) return;
      auto& list = it->second;
      for (auto s = list.begin(); s != list.end();) {
        if (auto sink = s->lock()) {
          sinks.push_back(sink);
          ++s;
        } else {
          s = list.erase(s);
        }
      }
    }
    const std::string event = "event: line\ndata: {\"session\":" + JsonString(n.sessionId) +
                              ",\"pupil\":" + JsonString(n.pupilPublicId) + ",\"lines\":" + std::to_string(n.lines) +
                              "}\n\n";
    for (auto& s : sinks) s->Send(event);
  });
}

Reply App::Api(Call& call) {
  const auto& msg = call.req.msg;
  const std::string& path = call.path;
  const auto method = msg.method();
  json::value body;
  if (method == http::verb::post && !msg.body().empty()) {
    boost::system::error_code ec;
    body = json::parse(msg.body(), ec);
    if (ec) return Error(http::status::bad_request, "Dit verzoek is geen geldige JSON.");
  }
  const auto field = [&](const char* name) -> std::string {
    if (!body.is_object()) return {};
    const auto* v = body.as_object().if_contains(name);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
  };

  if (path == "/api/me" && method == http::verb::get) return Me(call);
  if (path == "/api/login" && method == http::verb::post) return Login(call, field("code"), false);
  if (path == "/api/teacher/login" && method == http::verb::post) {
    return TeacherLogin(call, field("name"), field("password"), false);
  }
  if (path == "/api/logout" && method == http::verb::post) {
    store_.Logout(call.token);
    // Signed in through the school: the page goes on to end the federation's session too.
    const std::string federation =
        school_ && call.who && !call.who->subject.empty() ? school_->LogoutUrl(Origin(call.req)) : std::string();
    Reply r = Json(http::status::ok, federation.empty() ? "{}" : "{\"federation\":" + JsonString(federation) + "}");
    r.res.set(http::field::set_cookie, EndCookie(call.req.secure));
    return r;
  }
  if (path == "/api/journal" && method == http::verb::post) return Journal(call);
  if (path == "/api/scores" && method == http::verb::get) {
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "application/octet-stream");
    r.res.body() = store_.Scores(call.who->classId);
    return r;
  }
  if (path == "/api/scores" && method == http::verb::post) {
    std::string base, list;
    if (!DecodeBase64(field("base"), &base) || !DecodeBase64(field("list"), &list)) {
      return Error(http::status::bad_request, "base en list moeten scorelijsten in base64 zijn.");
    }
    // The page's random id of this save; a page from before ids sends none.
    std::string save;
    if (const auto* v = body.is_object() ? body.as_object().if_contains("save") : nullptr) {
      const auto idChar = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
               ch == '_';
      };
      if (v->is_string()) save = std::string(v->as_string());
      if (!v->is_string() || save.size() < 16 || save.size() > 64 || !std::all_of(save.begin(), save.end(), idChar)) {
        return Error(http::status::bad_request, "save moet 16 tot 64 letters, cijfers, - of _ zijn.");
      }
    }
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "application/octet-stream");
    r.res.body() = store_.SaveScores(call.who->classId, base, list, save);
    return r;
  }
  if (auto r = DashboardApi(call)) return std::move(*r);
  if (path.starts_with("/api/klas") && method == http::verb::get) return ClassApi(call);
  return Error(http::status::not_found, "Deze opdracht kent de server niet.");
}

Reply App::Me(const Call& call) {
  if (!call.who) {
    return Json(http::status::unauthorized, std::string("{\"error\":\"Niet aangemeld.\",\"anonymous\":") +
                                                (store_.AnyAnonymous() ? "true" : "false") +
                                                (school_ ? ",\"school\":true" : "") + "}");
  }
  return Json(http::status::ok, json::serialize(WhoJson(*call.who)));
}

Reply App::Login(Call& call, const std::string& typed, bool redirect) {
  const std::string addressKey = "a:" + call.req.address;
  const auto refuse = [&](http::status status, const std::string& message, int64_t wait) {
    if (redirect) {
      Reply r =
          Html(status, PageHtml("Aanmelden mislukt",
                                "<p>" + HtmlEscape(message) + "</p><p><a href=\"/\">Naar WEEG</a></p>", std::nullopt));
      if (wait) r.res.set(http::field::retry_after, std::to_string(wait));
      return r;
    }
    Reply r = Error(status, message);
    if (wait) r.res.set(http::field::retry_after, std::to_string(wait));
    return r;
  };
  if (const int64_t wait = byAddress_.WaitSeconds(addressKey)) {
    return refuse(http::status::too_many_requests,
                  "Te veel verkeerde codes; probeer het over " + std::to_string(wait) + " seconden opnieuw.", wait);
  }
  const auto login = store_.PupilLogin(NormalizeCode(typed));
  if (!login) {
    byAddress_.Failed(addressKey);
    return refuse(http::status::unauthorized, "Deze code kent de server niet. Kijk hem na op je kaart.", 0);
  }
  // Signing in ends the session this device had before.
  if (!call.token.empty()) store_.Logout(call.token);
  Reply r = redirect ? Redirect("/") : Json(http::status::ok, json::serialize(WhoJson(login->who)));
  r.res.set(http::field::set_cookie, SessionCookie(login->token, call.req.secure));
  return r;
}

Reply App::TeacherLogin(Call& call, const std::string& name, const std::string& password, bool form) {
  const std::string addressKey = "a:" + call.req.address, accountKey = "n:" + name;
  const int64_t wait = std::max(byAddress_.WaitSeconds(addressKey), byAccount_.WaitSeconds(accountKey));
  const auto refuse = [&](http::status status, const std::string& message, int64_t after) {
    Reply r = form ? Html(status, PageHtml("Aanmelden",
                                           "<p role=\"alert\">" + HtmlEscape(message) +
                                               "</p><p><a href=\"/leraar/\">Opnieuw</a></p>",
                                           std::nullopt))
                   : Error(status, message);
    if (after) r.res.set(http::field::retry_after, std::to_string(after));
    return r;
  };
  if (wait) {
    return refuse(http::status::too_many_requests,
                  "Te veel mislukte pogingen; probeer het over " + std::to_string(wait) + " seconden opnieuw.", wait);
  }
  if (name.empty() || name.size() > 100 || password.size() > 1000) {
    return refuse(http::status::unauthorized, "Naam of wachtwoord klopt niet.", 0);
  }
  const auto login = store_.AccountLogin(name, password);
  if (!login) {
    byAddress_.Failed(addressKey);
    byAccount_.Failed(accountKey);
    return refuse(http::status::unauthorized, "Naam of wachtwoord klopt niet.", 0);
  }
  byAccount_.Succeeded(accountKey);
  if (!call.token.empty()) store_.Logout(call.token);
  Reply r = form ? Redirect("/leraar/") : Json(http::status::ok, json::serialize(WhoJson(login->who)));
  r.res.set(http::field::set_cookie, SessionCookie(login->token, call.req.secure));
  return r;
}

Reply App::Journal(Call& call) {
  const auto& msg = call.req.msg;
  boost::system::error_code ec;
  const json::value body = json::parse(msg.body(), ec);
  if (ec || !body.is_object()) return Error(http::status::bad_request, "Dit verzoek is geen geldige JSON.");
  const auto& o = body.as_object();
  const auto* session = o.if_contains("session");
  const auto* first = o.if_contains("first");
  const auto* lines = o.if_contains("lines");
  if (!session || !session->is_string() || !ValidSessionId(session->as_string()) || !first || !first->is_int64() ||
      first->as_int64() < 1 || first->as_int64() > 100000000 || !lines || !lines->is_array()) {
    return Error(http::status::bad_request, "Een journaal heeft session, first en lines.");
  }
  const auto& array = lines->as_array();
  if (array.size() > MaxLines) return Error(http::status::payload_too_large, "Hooguit 1000 regels per verzoek.");
  std::vector<std::string> text;
  for (const auto& line : array) {
    if (!line.is_string()) return Error(http::status::bad_request, "Elke regel is een tekst.");
    if (line.as_string().size() > MaxLineBytes) return Error(http::status::payload_too_large, "Een regel is te lang.");
    text.emplace_back(line.as_string());
  }
  const IntakeResult r =
      store_.Intake(*call.who, std::string(session->as_string()), static_cast<int>(first->as_int64()), text);
  std::string answer = "{\"acked\":" + std::to_string(r.acked);
  if (!r.error.empty()) answer += ",\"error\":" + JsonString(r.error);
  return Json(static_cast<http::status>(r.status), answer + "}");
}

// What the teacher's dashboard reads: their classes, a class's pupils and
// sessions, a session's journal (that one written to the access log).
Reply App::ClassApi(Call& call) {
  std::vector<std::string> parts;
  for (size_t at = 1; at <= call.path.size();) {
    size_t end = call.path.find('/', at);
    if (end == std::string::npos) end = call.path.size();
    parts.push_back(call.path.substr(at, end - at));
    at = end + 1;
  }
  // parts: api, klas[, CLASS[, live | sessie, SESSION]]
  if (parts.size() == 2) {
    json::array classes;
    for (const auto& c : store_.ClassesOf(call.who->accountId)) {
      classes.push_back(
          json::object{{"id", c.publicId}, {"name", c.name}, {"pupils", c.pupils}, {"anonymous", c.anonymous}});
    }
    return Json(http::status::ok, json::serialize(json::object{{"classes", classes}}));
  }
  const auto c = OwnClass(call, parts[2]);
  if (!c) return Error(http::status::not_found, "Deze klas is er niet, of niet van jou.");
  if (parts.size() == 4 && parts[3] == "live") return Live(call, c->publicId);
  if (parts.size() == 3) {
    json::array pupils, sessions;
    for (const auto& p : store_.Pupils(c->id)) {
      pupils.push_back(
          json::object{{"id", p.publicId}, {"name", p.name}, {"sessions", p.sessions}, {"lastSeenMs", p.lastSeenMs}});
    }
    for (const auto& s : store_.Sessions(c->id)) {
      sessions.push_back(json::object{{"id", s.id},
                                      {"pupil", s.pupilPublicId},
                                      {"startedMs", s.startedMs},
                                      {"updatedMs", s.updatedMs},
                                      {"lines", s.lines},
                                      {"lengthMs", s.lengthMs},
                                      {"source", s.source}});
    }
    return Json(http::status::ok, json::serialize(json::object{{"id", c->publicId},
                                                               {"name", c->name},
                                                               {"anonymous", c->anonymous},
                                                               {"pupils", pupils},
                                                               {"sessions", sessions}}));
  }
  if (parts.size() == 5 && parts[3] == "sessie") {
    int64_t classId = 0;
    const auto text = store_.Journal(parts[4], &classId);
    if (!text || classId != c->id) return Error(http::status::not_found, "Deze sessie is er niet.");
    if (const auto s = SessionOf(store_, *c, parts[4])) {
      if (const auto p = store_.Pupil(c->id, s->pupilPublicId))
        store_.LogAccess(call.who->accountId, p->id, "journaal " + s->id);
    }
    Reply r;
    r.res.result(http::status::ok);
    r.res.set(http::field::content_type, "text/plain; charset=utf-8");
    r.res.body() = *text;
    return r;
  }
  return Error(http::status::not_found, "Deze opdracht kent de server niet.");
}

Reply App::Live(Call& call, const std::string& classPublicId) {
  const auto c = OwnClass(call, classPublicId);
  if (!c) return Error(http::status::not_found, "Deze klas is er niet, of niet van jou.");
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "text/event-stream");
  r.res.set(http::field::cache_control, "no-store");
  const int64_t id = c->id;
  // The tiles show every pupil's work: each is in the access log.
  for (const PupilInfo& p : store_.Pupils(c->id)) store_.LogAccess(call.who->accountId, p.id, "klas live bekeken");
  r.stream = [this, id, klas = *c](std::shared_ptr<Sink> sink) {
    hub_.WatchClass(klas, sink);  // the tiles
    std::lock_guard lock(liveMutex_);
    live_[id].push_back(sink);
  };
  return r;
}

std::optional<ClassInfo> App::OwnClass(const Call& call, const std::string& publicId) {
  if (!call.who || call.who->role != "teacher") return std::nullopt;
  auto c = store_.ClassByPublicId(publicId);
  if (!c || c->teacherId != call.who->accountId) return std::nullopt;
  return c;
}

Reply App::Static(const Call& call) {
  std::string path = call.path;
  if (path.empty() || path.back() == '/') path += "index.html";
  // Plain names only: no escapes, no dot segments, nothing hidden.
  bool ok = path.size() < 200 && path.find("/.") == std::string::npos && path.find("//") == std::string::npos;
  for (const char c : path) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '-' && c != '_') ok = false;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(options_.webDir, ec);
  const fs::path file = fs::weakly_canonical(root / path.substr(1), ec);
  if (ok) {
    const auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    ok = end == root.end() && fs::is_regular_file(file, ec);
  }
  if (!ok) return Error(http::status::not_found, "Deze pagina bestaat niet.");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, ContentType(file.string()));
  // The page and its worker always fresh; the rest may be kept a little.
  r.res.set(http::field::cache_control, ContentType(file.string()).starts_with("text/html") || path.ends_with("sw.js")
                                            ? "no-cache"
                                            : "max-age=300");
  r.res.body() = bytes.str();
  if (call.req.msg.method() == http::verb::head) {
    r.res.content_length(r.res.body().size());
    r.res.body().clear();
  }
  return r;
}

}  // namespace klas
