/*
 * Answers the pupil's requests: signing in and out, the score list, journal lines, assignments and
 * the page's own files. A handler takes what it needs from the Call, checks it, asks the store and
 * returns a Reply. The three ways to sign in meet in SignIn, which asks the limits for a place
 * before it looks at the code and reports the outcome to them afterwards. Two handlers return
 * before their work is done: Watched hands over a stream function, and Journal a function that
 * answers once the store has taken the lines in.
 */
#include <sodium.h>

#include <algorithm>
#include <boost/json.hpp>
#include <boost/url.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server/http/page.h"
#include "server/http/reply.h"
#include "server/pupil/pupil.h"
#include "server/replay/assignments.h"
#include "server/replay/live_hub.h"
#include "server/store/secrets.h"

namespace klas::pupil {
namespace json = boost::json;
namespace urls = boost::urls;

namespace {

constexpr size_t MaxLines = 1000;
constexpr size_t MaxLineBytes = 64 * 1024;
// What one pupil may store: one filled a school's disk in minutes with
// sessions of long comment lines. The man page names the same numbers.
constexpr size_t MaxNoteBytes = 1024;
constexpr int MaxSessionsPerDay = 100;
constexpr int64_t MaxBytesPerDay = 64LL << 20;

// Free text in a journal: a comment, or the date as the machine wrote it.
bool IsNote(std::string_view line) {
  // Leading blanks are skipped, so "  # hallo" is a note. The word date needs a space after it,
  // and a line of blanks only is no note.
  const size_t at = line.find_first_not_of(" \t");
  return at != std::string_view::npos && (line[at] == '#' || line.substr(at).starts_with("date "));
}

// A refusal for today: the page keeps the lines and sends them tomorrow.
Reply TooMuchToday(const Who& pupil, const std::string& message, const char* what) {
  std::cerr << "weegklas: quota: pupil " << pupil.pupilPublicId << " of class " << pupil.classPublicId << " reached "
            << what << std::endl;
  Reply r = Error(http::status::too_many_requests, message);
  const int64_t now = NowMs(), day = 24LL * 3600 * 1000;
  // Seconds left in the 24-hour slice of NowMs() that Journal counts by. The + 1 keeps it above
  // zero: with 500 ms left the division gives 0 and the header says 1.
  r.res.set(http::field::retry_after, std::to_string((day - now % day) / 1000 + 1));
  return r;
}

bool DecodeBase64(std::string_view text, std::string* out) {
  // The decoded bytes are never more than the characters of the text (four give at most three), so
  // this buffer is large enough, and resize later cuts it to size.
  out->assign(text.size(), '\0');
  size_t size = 0;
  // Newlines, returns and spaces between the characters are skipped. With no end pointer given,
  // libsodium fails when anything else is left over, so text with trailing junk is refused. Empty
  // text succeeds and gives an empty result.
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

// The body of a JSON request; null when it is none.
json::value JsonBody(const Call& call) {
  if (call.req.msg.body().empty()) return nullptr;
  boost::system::error_code ec;
  json::value body = json::parse(call.req.msg.body(), ec);
  if (ec) throw Refusal(400, "Dit verzoek is geen geldige JSON.");
  return body;
}

// Missing, not a string and no object at all look the same to the caller: an empty string.
std::string Field(const json::value& body, const char* name) {
  if (!body.is_object()) return {};
  const auto* v = body.as_object().if_contains(name);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

Reply ScoreBytes(std::string bytes) {
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "application/octet-stream");
  r.res.body() = std::move(bytes);
  return r;
}

// How a code came: typed on the page (JSON), the card's link (a page back),
// or the button on the page that asks first.
enum class Via { Page, Link, Button };

// The card's link signs in at once only when the pupil opened it (typed,
// scanned, a bookmark) on a device with nobody else signed in: another
// site could send a signed-in pupil's tab to a classmate's link.
bool AskFirst(const Call& call, const PupilInfo& whose) {
  // The browser sends "none" when the user opened the link and "same-origin" for a link on this
  // site. A browser that does not send the header passes here, and just the check on the signed-in
  // pupil is left.
  const auto site = call.req.msg.find("Sec-Fetch-Site");
  if (site != call.req.msg.end() && site->value() != "none" && site->value() != "same-origin") return true;
  return call.who && call.who->pupilId != whose.id;
}

// The form posts to the link's own path, which ends in LoginLinkButton; that goes through SignIn
// again as Via::Button, past AskFirst, so the question is put once.
Reply AskPage(const Call& call, const PupilInfo& whose, const std::string& code) {
  std::string body = "<p>Aanmelden als " + HtmlEscape(whose.name) + "?</p>";
  if (call.who) {
    body += "<p>Op dit apparaat is nu " + HtmlEscape(call.who->name) + " aangemeld; die wordt dan afgemeld.</p>";
  }
  body += "<form method=\"post\" action=\"/k/" + HtmlEscape(ShowCode(code)) +
          "\"><button type=\"submit\">Aanmelden als " + HtmlEscape(whose.name) +
          "</button></form><p><a href=\"/\">Nee, naar WEEG</a></p>";
  return Html(http::status::ok, PageHtml("Aanmelden", body, std::nullopt));
}

// Order matters: the limits are asked first, so an address that has to wait learns nothing about
// the code. After that the attempt is handed back through RightCode or WrongCode, also when the
// store throws; a new return added below must do the same, or the place stays taken.
Reply SignIn(Call& call, const std::string& typed, Via via) {
  const bool redirect = via != Via::Page;
  Store& store = call.app.store;
  SignInLimits& limits = call.app.signIn;
  // The page's own requests get a JSON error; the card's link and button get a page a browser can
  // show.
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
  const auto attempt = limits.BeforeCode(call.req.address);
  if (attempt.wait) {
    return refuse(http::status::too_many_requests,
                  "Te veel verkeerde codes; probeer het over " + std::to_string(attempt.wait) + " seconden opnieuw.",
                  attempt.wait);
  }
  const std::string code = NormalizeCode(typed);
  std::optional<NewLogin> login;
  try {
    // Looks up whose code it is without signing in, so that AskFirst can compare that pupil with
    // the one signed in. An unknown code goes on to PupilLogin like a typed one.
    if (via == Via::Link) {
      const auto whose = store.PupilOfCode(code);
      if (whose && AskFirst(call, *whose)) {
        // The code was right even though nobody is signed in yet, so it does not count as a wrong
        // guess.
        limits.RightCode(call.req.address, attempt);
        return AskPage(call, *whose, code);
      }
    }
    login = store.PupilLogin(code);
  } catch (...) {
    limits.RightCode(call.req.address, attempt);  // not a wrong guess: its place goes
    throw;
  }
  if (!login) {
    Reply r = refuse(http::status::unauthorized, "Deze code kent de server niet. Kijk hem na op je kaart.", 0);
    // When normalizing leaves nothing, the first 40 bytes of what was typed stand in for the code.
    // The limits decide how long the reply is delayed.
    r.delay = limits.WrongCode(call.req.address, code.empty() ? typed.substr(0, 40) : code, attempt);
    return r;
  }
  limits.RightCode(call.req.address, attempt);
  return SignedIn(call, *login, redirect ? "/" : "");
}

}  // namespace

Reply Login(Call& call) { return SignIn(call, Field(JsonBody(call), "code"), Via::Page); }

Reply LoginLink(Call& call) { return SignIn(call, call.Param("code"), Via::Link); }

Reply LoginLinkButton(Call& call) { return SignIn(call, call.Param("code"), Via::Button); }

Reply Logout(Call& call) {
  call.app.store.Logout(call.token);
  // Signed in through the school: the page goes on to end the federation's session too.
  const std::string federation = call.app.school && call.who && !call.who->subject.empty()
                                     ? call.app.school->LogoutUrl(call.Origin() + "/")
                                     : std::string();
  Reply r = Json(http::status::ok, federation.empty() ? "{}" : "{\"federation\":" + JsonString(federation) + "}");
  r.res.set(http::field::set_cookie, EndCookie(call.req.secure));
  return r;
}

Reply Scores(Call& call) { return ScoreBytes(call.app.store.Scores(call.Asker().classId)); }

Reply SaveScores(Call& call) {
  const json::value body = JsonBody(call);
  std::string base, list;
  if (!DecodeBase64(Field(body, "base"), &base) || !DecodeBase64(Field(body, "list"), &list)) {
    return Error(http::status::bad_request, "base en list moeten scorelijsten in base64 zijn.");
  }
  // The page's random id of this save; a page from before ids sends none.
  std::string save;
  // No save at all is accepted and leaves the id empty; a save of the wrong type or length is
  // refused and not treated as absent.
  if (const auto* v = body.is_object() ? body.as_object().if_contains("save") : nullptr) {
    const auto idChar = [](char ch) {
      return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    };
    if (v->is_string()) save = std::string(v->as_string());
    if (!v->is_string() || save.size() < 16 || save.size() > 64 || !std::all_of(save.begin(), save.end(), idChar)) {
      return Error(http::status::bad_request, "save moet 16 tot 64 letters, cijfers, - of _ zijn.");
    }
  }
  return ScoreBytes(call.app.store.SaveScores(call.Asker().classId, base, list, save));
}

Reply Watched(Call& call) {
  Reply r;
  r.res.result(http::status::ok);
  r.res.set(http::field::content_type, "text/event-stream");
  // Runs after this handler has returned, so the pupil's id is captured as a copy and only the
  // app's hub by reference.
  r.stream = [&hub = call.app.hub, pupil = call.Asker().pupilPublicId](const std::shared_ptr<Sink>& sink) {
    hub.WatchWatched(pupil, sink);
  };
  return r;
}

Reply Me(Call& call) {
  if (!call.who) {
    return Json(http::status::unauthorized, std::string("{\"error\":\"Niet aangemeld.\",\"anonymous\":") +
                                                (call.app.store.AnyAnonymous() ? "true" : "false") +
                                                (call.app.school ? ",\"school\":true" : "") + "}");
  }
  return Json(http::status::ok, WhoJson(*call.who));
}

Reply Paused(Call& call) {
  return Json(http::status::ok,
              call.app.store.Paused(call.Asker().classId) ? "{\"paused\":true}" : "{\"paused\":false}");
}

Reply Assignments(Call& call) {
  Store& store = call.app.store;
  const Who& who = call.Asker();
  json::array out;
  const auto all = store.Assignments(who.classId);
  // Year, month and day with leading zeros, so that comparing it as text with a.from below puts
  // dates in order, given that a.from is written the same way.
  const std::string today = LocalText(NowMs(), "%Y-%m-%d");
  std::vector<PupilInfo> me;
  for (const PupilInfo& p : store.Pupils(who.classId)) {
    if (p.id == who.pupilId) me.push_back(p);
  }
  const auto klas = store.ClassByPublicId(who.classPublicId);
  // If one of these is missing the answer is an empty list, not an error, and the report is not
  // made.
  if (!all.empty() && !me.empty() && klas) {
    const auto report = call.app.reports.Class(store, *klas);
    const auto sessions = store.Sessions(who.classId, who.pupilId);
    for (const Assignment& a : all) {
      if (a.from > today) continue;
      for (const AssignmentProgress& p : ProgressOf(*report, me, sessions, a, today)) {
        if (p.done) continue;
        out.push_back(json::object{
            {"text", "Opdracht: " + AssignmentText(a) + ", vóór " + DayText(a.due, today) + " — " + ProgressText(a, p)},
            {"late", p.late}});
      }
    }
  }
  return Json(http::status::ok, json::serialize(json::object{{"assignments", out}}));
}

Reply Journal(Call& call) {
  const auto& msg = call.req.msg;
  boost::system::error_code ec;
  const json::value body = json::parse(msg.body(), ec);
  if (ec || !body.is_object()) return Error(http::status::bad_request, "Dit verzoek is geen geldige JSON.");
  const auto& o = body.as_object();
  const auto* session = o.if_contains("session");
  const auto* first = o.if_contains("first");
  const auto* lines = o.if_contains("lines");
  // Types are checked before as_int64 or as_string is called, since those need the right kind. The
  // upper bound of 100000000 fits an int, to which first is cast later.
  if (!session || !session->is_string() || !ValidSessionId(session->as_string()) || !first || !first->is_int64() ||
      first->as_int64() < 1 || first->as_int64() > 100000000 || !lines || !lines->is_array()) {
    return Error(http::status::bad_request, "Een journaal heeft session, first en lines.");
  }
  // weegklas import names its sessions so: a page could take one ahead.
  if (session->as_string().starts_with("import-")) {
    return Error(http::status::bad_request, "Een sessie van de pagina begint niet met import-.");
  }
  const auto& array = lines->as_array();
  if (array.size() > MaxLines) return Error(http::status::payload_too_large, "Hooguit 1000 regels per verzoek.");
  std::vector<std::string> text;
  int64_t bytes = 0;
  std::optional<size_t> longNote;
  for (const auto& line : array) {
    if (!line.is_string()) return Error(http::status::bad_request, "Elke regel is een tekst.");
    if (line.as_string().size() > MaxLineBytes) return Error(http::status::payload_too_large, "Een regel is te lang.");
    // text.size() is the index this line is about to get. Only the first long note is remembered,
    // as the lines after it will not be stored.
    if (!longNote && line.as_string().size() > MaxNoteBytes && IsNote(line.as_string())) longNote = text.size();
    text.emplace_back(line.as_string());
    bytes += static_cast<int64_t>(text.back().size()) + 1;
  }
  const Who& pupil = call.Asker();
  const std::string id(session->as_string());
  const int64_t now = NowMs(), day = 24LL * 3600 * 1000;
  const Store::DayUse use = call.app.store.PupilDay(pupil.pupilId, now - now % day, id);
  if (!use.known && use.sessions >= MaxSessionsPerDay) {
    return TooMuchToday(pupil,
                        "Je hebt vandaag al " + std::to_string(MaxSessionsPerDay) +
                            " sessies opgeslagen; meer kan morgen weer. Je werk blijft op dit apparaat bewaard.",
                        "the sessions of a day");
  }
  // The whole request is refused rather than cut to fit. bytes still includes the lines that a
  // long note cuts off below.
  if (use.bytes + bytes > MaxBytesPerDay) {
    return TooMuchToday(pupil,
                        "Je hebt vandaag al " + std::to_string(MaxBytesPerDay >> 20) +
                            " MB werk opgeslagen; de rest wordt morgen verstuurd. Je werk blijft op dit apparaat "
                            "bewaard.",
                        "the bytes of a day");
  }
  // The lines before a long note are kept; the note is refused as a damaged line is.
  if (longNote) text.resize(*longNote);
  // Answered once the lines are synced; the network thread goes on meanwhile.
  Reply later;
  // This runs after the handler has returned, so pupil, id and the lines are captured by value;
  // only the store is a reference. mutable lets text and answer be moved on.
  later.later = [&store = call.app.store, pupil, id, from = first->as_int64(), longNote,
                 text = std::move(text)](Reply::Answer answer) mutable {
    store.IntakeAsync(
        pupil, id, static_cast<int>(from), std::move(text),
        [pupil, from, longNote, answer = std::move(answer)](const IntakeResult& done, const std::exception_ptr& e) {
          answer([&]() -> Reply {
            if (e) std::rethrow_exception(e);
            IntakeResult r = done;
            if (longNote && r.status == 200) {
              std::cerr << "weegklas: quota: pupil " << pupil.pupilPublicId << " sent a comment line over 1 KB"
                        << std::endl;
              r.status = 422;
              r.error = "regel " + std::to_string(from + static_cast<int64_t>(*longNote)) +
                        ": een opmerking is langer dan 1 KB";
            }
            std::string body = "{\"acked\":" + std::to_string(r.acked);
            if (!r.error.empty()) body += ",\"error\":" + JsonString(r.error);
            return Json(static_cast<http::status>(r.status), body + "}");
          });
        });
  };
  return later;
}

Reply JournalLost(Call& call) {
  boost::system::error_code ec;
  const json::value body = json::parse(call.req.msg.body(), ec);
  const auto* o = ec ? nullptr : body.if_object();
  const auto* session = o ? o->if_contains("session") : nullptr;
  const auto* from = o ? o->if_contains("from") : nullptr;
  const auto* to = o ? o->if_contains("to") : nullptr;
  // A range of one line, with from equal to to, is allowed. The bounds keep both casts to int
  // below within range.
  if (!session || !session->is_string() || !ValidSessionId(session->as_string()) || !from || !from->is_int64() || !to ||
      !to->is_int64() || from->as_int64() < 1 || to->as_int64() < from->as_int64() || to->as_int64() > 100000000) {
    return Error(http::status::bad_request, "Een melding heeft session, from en to.");
  }
  call.app.store.MarkLost(call.Asker(), std::string(session->as_string()), static_cast<int>(from->as_int64()),
                          static_cast<int>(to->as_int64()));
  return Json(http::status::ok, "{}");
}

Reply PageFile(Call& call) {
  std::string path = call.path;
  if (path.empty() || path.back() == '/') path += "index.html";
  // Plain names only: no escapes, no dot segments, nothing hidden.
  bool ok = path.size() < 200 && path.find("/.") == std::string::npos && path.find("//") == std::string::npos;
  for (const char c : path) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '.' && c != '-' && c != '_') ok = false;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both paths have links and dot segments resolved, so a link inside webDir that leads out of it
  // fails the comparison below.
  const fs::path root = fs::weakly_canonical(call.app.webDir, ec);
  const fs::path file = fs::weakly_canonical(root / path.substr(1), ec);
  if (ok) {
    // Compares whole path parts: for root /srv/web a file under /srv/web2 stops at "web" against
    // "web2", where a comparison of characters would accept it. The file is inside when all of
    // root matched.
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
  return r;
}

}  // namespace klas::pupil
